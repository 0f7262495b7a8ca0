// Renders the support pane and the contact-support sheet in its states, light
// and dark (scripts/screenshots.sh): the pane with the hint window's debug
// info on; the sheet as it opens, with a message and the diagnostics shown
// after Copy, while sending, after a failure, after a successful send, and
// in a build without a support address.
// Requests go to a local server that answers as each state needs.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

#include "model/PreferenceKeys.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimOpener.h"
#include "platform/sim/SimPasteboard.h"
#include "screenshots/ScreenshotKit.h"
#include "settings/SettingsContent.h"
#include "settings/SupportFeedbackSheet.h"
#include "settings/SupportHttpServer.h"
#include "settings/SupportPaneView.h"
#include "feedback/SupportFeedbackReporter.h"

using namespace feedback;
using namespace settings;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  screenshots::useFusionLook();
  const QDir out = screenshots::outputFolder(argc, argv);
  QTemporaryDir folder;
  SupportHttpServer server;
  // A state that never came would be saved as another one: the run fails.
  int timedOut = 0;
  const auto waitFor = [&](const std::function<bool()>& done, const char* state) {
    if (QTest::qWaitFor(done, 10000)) return;
    std::fprintf(stderr, "support screenshots: timed out waiting for %s\n", state);
    ++timedOut;
  };

  screenshots::forEachAppearance([&](const QString& appearance) {
    auto defaults = std::make_shared<platform::FileUserDefaults>(folder.path() + "/" + appearance,
                                                                 QStringLiteral("name.tirl.Orvane"));
    defaults->setString(PreferenceKeys::SupportFeedbackReporterEndpoint, server.url().toString());
    defaults->setBool(QStringLiteral("ShowHintWindowDebugInfo"), true);
    SettingsServices services;
    services.userDefaults = defaults;
    services.pasteboard = std::make_shared<platform::sim::SimPasteboard>();
    services.opener = std::make_shared<platform::sim::SimOpener>();
    services.isAccessibilityTrusted = [] { return true; };
    FlatKeysAndActionRow hold;
    hold.keys = {0, 1};
    FlatKeysAndActionRow tap;
    tap.leaderKey = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));
    tap.keys = {2};
    SettingsContent content(services, SettingsPane::support, std::vector<FlatKeysAndActionRow>{hold, tap});
    const auto save = [&](QWidget& widget, const QString& name) {
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      widget.grab().save(out.filePath(QStringLiteral("support-%1-%2.png").arg(name, appearance)));
    };

    // The pane inside the page margins of the settings window.
    QWidget page;
    auto* pageLayout = new QVBoxLayout(&page);
    pageLayout->setContentsMargins(24, 20, 24, 20);
    auto* pane = new SupportPaneView(content);
    pageLayout->addWidget(pane);
    page.resize(700, 320);
    page.show();
    save(page, QStringLiteral("pane"));

    SupportFeedbackSheet sheet(content);
    sheet.show();
    save(sheet, QStringLiteral("sheet"));

    sheet.messageEditor()->setPlainText(QStringLiteral("The hint window stays open after the action runs."));
    sheet.emailField()->setText(QStringLiteral("ada@example.org"));
    sheet.showDiagnosticsButton()->click();
    sheet.copyButton()->click();
    save(sheet, QStringLiteral("sheet-diagnostics"));
    sheet.showDiagnosticsButton()->click();

    server.answers = false;
    sheet.sendButton()->click();
    waitFor([&] { return !server.requests.empty(); }, "the request being sent");
    save(sheet, QStringLiteral("sheet-sending"));
    server.requests.clear();
    server.answers = true;
    sheet.close();

    SupportFeedbackSheet failing(content);
    failing.show();
    failing.messageEditor()->setPlainText(QStringLiteral("The hint window stays open after the action runs."));
    server.status = 503;
    failing.sendButton()->click();
    waitFor([&] { return !failing.form().isSending(); }, "the failed send");
    save(failing, QStringLiteral("sheet-error"));

    server.status = 204;
    failing.sendButton()->click();
    waitFor([&] { return failing.form().didSend(); }, "the successful send");
    failing.finishAnimations();
    save(failing, QStringLiteral("sheet-sent"));

    // A build without a support address, as the sheet opens.
    defaults->removeValue(PreferenceKeys::SupportFeedbackReporterEndpoint);
    SupportFeedbackSheet noAddress(content);
    noAddress.show();
    save(noAddress, QStringLiteral("sheet-no-address"));
  });
  return timedOut == 0 ? 0 : 1;
}
