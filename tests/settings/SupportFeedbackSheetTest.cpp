// The support pane and the contact-support sheet, sending to a real HTTP
// server on 127.0.0.1: Send stays off for a blank message, the diagnostics
// go along only when included and not blank, Copy and Reset, a failure keeps
// everything entered, success shows the confirmation, and every opening
// starts afresh.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "model/PreferenceKeys.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimOpener.h"
#include "platform/sim/SimPasteboard.h"
#include "settings/SettingsContent.h"
#include "settings/SupportFeedbackSheet.h"
#include "settings/SupportHttpServer.h"
#include "settings/SupportPaneView.h"
#include "feedback/SupportFeedbackReporter.h"

using namespace feedback;
using namespace settings;

namespace {

// Holds everything the pane and the sheet depend on: real preferences in a temporary folder, a
// real local server, and simulated pasteboard and opener. The content is declared last and so
// destroyed first, while the services it uses still exist.
class SupportSheetTest : public ::testing::Test {
 protected:
  // The members below are already built when this body runs. The server's address must be stored
  // before a sheet is opened, because the sheet decides then whether there is anywhere to send to.
  SupportSheetTest() {
    defaults->setString(PreferenceKeys::SupportFeedbackReporterEndpoint, server.url().toString());
    SettingsServices services;
    services.userDefaults = defaults;
    services.pasteboard = pasteboard;
    services.opener = opener;
    services.isAccessibilityTrusted = [] { return true; };
    // One binding with two trigger keys, which the diagnostics show as count 1 and
    // max_trigger_key_count 2.
    FlatKeysAndActionRow row;
    row.keys = {0, 1};
    content = std::make_unique<SettingsContent>(services, SettingsPane::support,
                                                std::vector<FlatKeysAndActionRow>{row});
  }

  QJsonObject lastBody() const {
    return server.requests.empty() ? QJsonObject() : QJsonDocument::fromJson(server.requests.back().body).object();
  }
  // Replaces the whole text without key events, so it works on a hidden editor and needs no focus.
  static void type(QPlainTextEdit* editor, const QString& text) { editor->setPlainText(text); }
  // Sends and waits until the sheet is no longer sending.
  static void sendAndWait(SupportFeedbackSheet& sheet) {
    // Needs an enabled Send button, since a click on a disabled one starts nothing and the next
    // check fails.
    QTest::mouseClick(sheet.sendButton(), Qt::LeftButton);
    // Can be checked right after the click because the outcome never arrives during the send
    // itself. A failed ASSERT leaves only this helper, and the calling test goes on with its own
    // checks.
    ASSERT_TRUE(sheet.form().isSending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.form().isSending(); }, 20000));
  }

  QTemporaryDir folder;
  std::shared_ptr<platform::FileUserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(folder.path(), QStringLiteral("name.tirl.Orvane"));
  std::shared_ptr<platform::sim::SimPasteboard> pasteboard = std::make_shared<platform::sim::SimPasteboard>();
  std::shared_ptr<platform::sim::SimOpener> opener = std::make_shared<platform::sim::SimOpener>();
  SupportHttpServer server;
  std::unique_ptr<SettingsContent> content;
};

TEST_F(SupportSheetTest, SendNeedsAVisibleCharacterAndTheDiagnosticsControlsFollowTheSwitch) {
  SupportFeedbackSheet sheet(*content);
  sheet.show();
  // The report is in the editor from the start, although the editor stays hidden until asked for.
  EXPECT_TRUE(sheet.diagnosticsEditor()->toPlainText().startsWith("diagnostics:\n"));
  EXPECT_TRUE(sheet.diagnosticsEditor()->toPlainText().contains("    count: 1\n    max_trigger_key_count: 2\n"));
  EXPECT_FALSE(sheet.sendButton()->isEnabled());
  type(sheet.messageEditor(), " \n\t ");
  EXPECT_FALSE(sheet.sendButton()->isEnabled());
  // One full stop is enough: the rule is about visible characters, not about length.
  type(sheet.messageEditor(), " \n.");
  EXPECT_TRUE(sheet.sendButton()->isEnabled());

  EXPECT_TRUE(sheet.includeDiagnosticsToggle()->isChecked());
  EXPECT_TRUE(sheet.showDiagnosticsButton()->isVisible());
  EXPECT_FALSE(sheet.diagnosticsEditor()->isVisible());
  QTest::mouseClick(sheet.showDiagnosticsButton(), Qt::LeftButton);
  EXPECT_TRUE(sheet.diagnosticsEditor()->isVisible());
  EXPECT_EQ(sheet.showDiagnosticsButton()->text(), "Hide Diagnostics");
  // Leaving the diagnostics out hides all their controls, the opened editor included. The choice
  // to show the editor is kept apart from that, so the second click brings it back without another
  // press of the button.
  sheet.includeDiagnosticsToggle()->click();
  EXPECT_FALSE(sheet.showDiagnosticsButton()->isVisible());
  EXPECT_FALSE(sheet.copyButton()->isVisible());
  EXPECT_FALSE(sheet.resetButton()->isVisible());
  EXPECT_FALSE(sheet.diagnosticsEditor()->isVisible());
  sheet.includeDiagnosticsToggle()->click();
  EXPECT_TRUE(sheet.diagnosticsEditor()->isVisible()) << "shown again as it was";
}

// A build without a support address (none built in, no preference) says so,
// and where the address is set, as the sheet opens: before anything is
// written, not as a failure after it.
TEST_F(SupportSheetTest, WithoutASupportAddressTheSheetSaysSoBeforeAnythingIsWritten) {
  {
    SupportFeedbackSheet withAddress(*content);  // the fixture's local server
    // This sheet is never shown, and in a closed window isVisible() is false for every widget.
    // isHidden() tells whether the label itself was hidden, which is what matters here.
    EXPECT_TRUE(withAddress.noAddressLabel()->isHidden());
  }
  // Removed before the second sheet is built, so that sheet finds no address when it opens.
  defaults->removeValue(PreferenceKeys::SupportFeedbackReporterEndpoint);
  SupportFeedbackSheet sheet(*content);
  sheet.show();
  ASSERT_TRUE(sheet.noAddressLabel()->isVisible());
  EXPECT_TRUE(sheet.noAddressLabel()->text().startsWith("This build of Orvane has no support address"));
  EXPECT_TRUE(sheet.noAddressLabel()->text().contains("ORVANE_SUPPORT_ENDPOINT"));
  EXPECT_TRUE(sheet.noAddressLabel()->text().contains("SupportFeedbackReporterEndpoint"));
  // With a written message the missing address is the only reason left for Send to stay off.
  type(sheet.messageEditor(), "Hints stay open.");
  EXPECT_FALSE(sheet.sendButton()->isEnabled()) << "nothing to send to";
  EXPECT_FALSE(sheet.errorLabel()->isVisible());
  EXPECT_TRUE(server.requests.empty());
}

TEST_F(SupportSheetTest, TabWalksTheFormInOrder) {
  SupportFeedbackSheet sheet(*content);
  sheet.show();
  // Without an active window there is no focus widget, and the key presses below would have no
  // target.
  sheet.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  EXPECT_EQ(QApplication::focusWidget(), sheet.messageEditor());
  // Send is not in the list because the message is blank and Tab skips a disabled button. The
  // hidden diagnostics editor is skipped too.
  const std::vector<QWidget*> order{sheet.emailField(),     sheet.includeDiagnosticsToggle(),
                                    sheet.showDiagnosticsButton(), sheet.copyButton(),
                                    sheet.resetButton(),    sheet.cancelButton()};
  for (QWidget* expected : order) {
    // The first press starts in the message editor, so Tab has to move on from there and not
    // insert a tab character, which a plain text editor does by default.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected) << QApplication::focusWidget()->objectName().toStdString();
  }
}

TEST_F(SupportSheetTest, CopyTakesTheEditedTextAndResetRestoresTheGeneratedOne) {
  SupportFeedbackSheet sheet(*content);
  sheet.show();
  // Taken before any edit, as the text that Reset has to bring back.
  const QString generated = sheet.diagnosticsEditor()->toPlainText();
  QTest::mouseClick(sheet.showDiagnosticsButton(), Qt::LeftButton);
  type(sheet.diagnosticsEditor(), "edited");
  QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
  // The pasteboard gets the text as it stands in the editor, not the generated report.
  EXPECT_EQ(pasteboard->string(), "edited");
  EXPECT_EQ(pasteboard->types(), QStringList{"text/plain"});
  EXPECT_TRUE(sheet.statusLabel()->isVisible());
  EXPECT_EQ(sheet.statusLabel()->text(), "Diagnostics copied.");
  QTest::mouseClick(sheet.resetButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.diagnosticsEditor()->toPlainText(), generated);
  EXPECT_EQ(sheet.statusLabel()->text(), "Diagnostics reset.");
  EXPECT_FALSE(sheet.errorLabel()->isVisible());
}

TEST_F(SupportSheetTest, AFailureKeepsEverythingAndTheNextSendSucceeds) {
  SupportFeedbackSheet sheet(*content);
  sheet.show();
  // The line break at the end shows where trimming happens: after the failure it is still in the
  // editor, while the request carries the message without it.
  type(sheet.messageEditor(), "It stopped working.\n");
  QTest::keyClicks(sheet.emailField(), "ada@example.org");
  QTest::mouseClick(sheet.showDiagnosticsButton(), Qt::LeftButton);
  type(sheet.diagnosticsEditor(), "my edit");
  // The first of three answers for one sheet: a rejected status, then a body that cannot be
  // decoded, then a success. Nothing is typed again in between, so the last request shows that the
  // input survived both failures.
  server.status = 503;
  server.reason = "Service Unavailable";
  sendAndWait(sheet);
  EXPECT_TRUE(sheet.errorLabel()->isVisible());
  EXPECT_EQ(sheet.errorLabel()->text(), "Unable to send right now. Your message and diagnostics are still here.");
  EXPECT_TRUE(sheet.formContent()->isVisible());
  EXPECT_EQ(sheet.messageEditor()->toPlainText(), "It stopped working.\n");
  EXPECT_EQ(sheet.emailField()->text(), "ada@example.org");
  EXPECT_TRUE(sheet.includeDiagnosticsToggle()->isChecked());
  EXPECT_TRUE(sheet.diagnosticsEditor()->isVisible());
  EXPECT_EQ(sheet.diagnosticsEditor()->toPlainText(), "my edit");
  // The button was disabled and without text during the send; both must be undone for a second
  // try.
  EXPECT_TRUE(sheet.sendButton()->isEnabled());
  EXPECT_EQ(sheet.sendButton()->text(), "Send");

  // A plain-text answer to a 200 is a failure too.
  server.status = 200;
  server.body = "OK";
  server.contentType = "text/plain";
  sendAndWait(sheet);
  EXPECT_TRUE(sheet.errorLabel()->isVisible());

  // A 204 needs no body, so the content type left over from the previous answer does not matter.
  server.status = 204;
  server.body = "";
  sendAndWait(sheet);
  EXPECT_TRUE(sheet.successContent()->isVisible());
  EXPECT_FALSE(sheet.formContent()->isVisible());
  // One request for each press of Send; a failure does not trigger a retry.
  ASSERT_EQ(server.requests.size(), 3u);
  EXPECT_EQ(lastBody().value("message").toString(), "It stopped working.");
  EXPECT_EQ(lastBody().value("email").toString(), "ada@example.org");
  EXPECT_EQ(lastBody().value("diagnosticsText").toString(), "my edit");

  // The confirmation's Close answers Return.
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_FALSE(sheet.isVisible());
}

TEST_F(SupportSheetTest, DiagnosticsGoAlongOnlyWhenIncludedAndNotBlank) {
  // With "ok": false every send fails and the form stays open, so one sheet can send three times.
  // A success would replace the form with the confirmation.
  server.status = 200;
  server.body = R"({"ok":false})";
  {
    SupportFeedbackSheet sheet(*content);
    sheet.show();
    type(sheet.messageEditor(), "Hi");
    sendAndWait(sheet);
    EXPECT_TRUE(sheet.errorLabel()->isVisible()) << "\"ok\": false";
    // The diagnostics go along by default, even if the user never opened them.
    EXPECT_TRUE(lastBody().value("diagnosticsText").toString().startsWith("diagnostics:\n"));
    EXPECT_FALSE(lastBody().contains("email"));

    QTest::mouseClick(sheet.showDiagnosticsButton(), Qt::LeftButton);
    type(sheet.diagnosticsEditor(), "edited but left out");
    // The edited text stays in the editor but must not be sent once the switch is off.
    sheet.includeDiagnosticsToggle()->click();
    sendAndWait(sheet);
    EXPECT_FALSE(lastBody().contains("diagnosticsText"));

    sheet.includeDiagnosticsToggle()->click();
    // The switch is on again, so it is the empty text alone that keeps the diagnostics out.
    type(sheet.diagnosticsEditor(), "");
    sendAndWait(sheet);
    EXPECT_FALSE(lastBody().contains("diagnosticsText"));
    // The message, the identifier, two versions, the system and the source; neither optional key
    // is present.
    EXPECT_EQ(lastBody().size(), 6);
  }
}

TEST_F(SupportSheetTest, WhileSendingTheFormStaysEditableAndCancelCloses) {
  // The server takes the request but never replies, which keeps the sheet in its sending state for
  // as long as the checks need.
  server.answers = false;
  // Allocated on the heap because the sheet deletes itself when it closes; an object on the stack
  // would be destroyed twice.
  auto* sheet = new SupportFeedbackSheet(*content);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  type(sheet->messageEditor(), "Hello");
  QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
  // The request list starts out empty in this test, so this waits until the request has really
  // reached the server.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests.empty(); }, 20000));
  EXPECT_TRUE(sheet->form().isSending());
  EXPECT_FALSE(sheet->sendButton()->isEnabled());
  EXPECT_EQ(sheet->sendButton()->text(), "");
  EXPECT_TRUE(sheet->messageEditor()->isEnabled());
  EXPECT_TRUE(sheet->cancelButton()->isEnabled());
  // Turns null when the sheet is deleted, which the plain pointer cannot show. After Cancel only
  // this one may be used.
  QPointer<SupportFeedbackSheet> watched = sheet;
  QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
  // Deletion on close is put off until the event loop runs, so it has to be waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 20000));
}

TEST_F(SupportSheetTest, PaneSwitchesWebsiteAndAFreshSheetOnEveryOpening) {
  SupportPaneView pane(*content);
  pane.show();
  // With nothing stored, the main switch is off and the two switches below it are on but disabled.
  EXPECT_FALSE(pane.debugInfoToggle()->isChecked());
  EXPECT_TRUE(pane.debugCurrentAppToggle()->isChecked());
  EXPECT_TRUE(pane.debugOverlayWindowsToggle()->isChecked());
  EXPECT_FALSE(pane.debugCurrentAppToggle()->isEnabled());
  EXPECT_FALSE(pane.debugOverlayWindowsToggle()->isEnabled());
  pane.debugInfoToggle()->click();
  EXPECT_TRUE(defaults->boolValue("ShowHintWindowDebugInfo"));
  EXPECT_TRUE(pane.debugCurrentAppToggle()->isEnabled());
  EXPECT_TRUE(pane.debugCurrentAppToggle()->isChecked());
  pane.debugOverlayWindowsToggle()->click();
  // A missing value counts as on for this switch, so the optional form is needed to see that false
  // was really stored.
  EXPECT_EQ(defaults->optionalBoolValue("ShowHintWindowDebugOverlayWindows"), false);
  // Turning the main switch off disables the two others but must not change what was chosen for
  // them.
  pane.debugInfoToggle()->click();
  EXPECT_FALSE(pane.debugOverlayWindowsToggle()->isEnabled());
  EXPECT_FALSE(pane.debugOverlayWindowsToggle()->isChecked()) << "kept while disabled";

  QTest::mouseClick(pane.websiteButton(), Qt::LeftButton);
  // The simulated opener records the address and no browser starts. Comparing the list also rules
  // out a second opening.
  EXPECT_EQ(opener->opened(), QList<QUrl>{QUrl("https://orvane.tirl.name/")});

  // The click returns while the sheet is still open, so the test can go on and work with it.
  QTest::mouseClick(pane.contactSupportButton(), Qt::LeftButton);
  QPointer<SupportFeedbackSheet> first = pane.supportFeedbackSheet();
  ASSERT_TRUE(first);
  EXPECT_TRUE(content->isSupportFeedbackPresented);
  // The message, the email and the switch are all moved away from their initial state, so anything
  // carried over to the next sheet would show.
  type(first->messageEditor(), "draft");
  first->emailField()->setText("x@y.z");
  first->includeDiagnosticsToggle()->click();
  first->reject();
  // The flag falls at once, while the sheet itself is deleted later; the wait below covers that.
  EXPECT_FALSE(content->isSupportFeedbackPresented);
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 20000));

  defaults->setNumber("TapLeaderIdleTimeout", 3);  // the new report reads the settings again
  QTest::mouseClick(pane.contactSupportButton(), Qt::LeftButton);
  SupportFeedbackSheet* second = pane.supportFeedbackSheet();
  // The second sheet must be a new one with its own report. The time-out of 3 was stored after the
  // first sheet closed, so a report kept from before would lack it.
  ASSERT_TRUE(second);
  EXPECT_EQ(second->messageEditor()->toPlainText(), "");
  EXPECT_EQ(second->emailField()->text(), "");
  EXPECT_TRUE(second->includeDiagnosticsToggle()->isChecked());
  EXPECT_FALSE(second->diagnosticsEditor()->isVisible());
  EXPECT_TRUE(second->diagnosticsEditor()->toPlainText().contains("tap_leader_idle_timeout: 3.000\n"));
  second->reject();
}

}  // namespace
