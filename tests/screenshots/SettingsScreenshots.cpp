// Renders every pane of the settings window, light and dark, to PNG files
// (scripts/screenshots.sh): the developer tools and the AI pane revealed so
// all seven panes show, and the delays pane once more with its advanced group
// open and an activation delay below the recommended one; the configuration
// has no tap leaders, so the tap rows carry their notes. Last, the general
// pane with the Search Trigger switched off. Then the disabled-applications
// sheet filled (a missing application among them) and empty, and the older
// chooser with the open panel it shows, and the about pane's acknowledgements
// sheet.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QToolButton>
#include <QFont>
#include <QStyle>
#include <QTemporaryDir>

#include "model/PreferenceKeys.h"
#include "platform/FileUserDefaults.h"
#include "editor/recording/PathChooser.h"
#include "screenshots/ScreenshotKit.h"
#include "settings/AboutPaneView.h"
#include "settings/DisabledApplicationListViewController.h"
#include "settings/DisabledApplicationsView.h"
#include "settings/SettingsPageView.h"
#include "settings/SettingsPanesView.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsWindowController.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

using namespace settings;

namespace {

// A desktop entry named `name` whose icon is a rounded square with a letter.
QString desktopEntry(const QDir& folder, const QString& id, const QString& name, const QColor& color,
                     const QString& letter) {
  const QString icon = screenshots::letterIconFile(folder.path(), id, color, letter);
  const QString path = folder.filePath(id + ".desktop");
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nIcon=%3\n")
                   .arg(name, id, icon)
                   .toUtf8());
  }
  return path;
}

void shootWidget(QWidget& widget, const QString& file) {
  widget.show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  widget.grab().save(file);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  screenshots::useFusionLook();
  const QDir out = screenshots::outputFolder(argc, argv);
  QTemporaryDir folder;

  screenshots::forEachAppearance([&](const QString& appearance) {
    auto defaults = std::make_shared<platform::FileUserDefaults>(folder.path() + "/" + appearance,
                                                                 QStringLiteral("name.tirl.Orvane"));
    defaults->setBool(PreferenceKeys::ShowsDeveloperDebugSettings, true);
    defaults->setBool(PreferenceKeys::ShowDebugAIIntegrationOptions, true);
    defaults->setNumber(PreferenceKeys::HintWindowDelayAfterSpaceKeyDown, 0.5);
    NotificationCenter center;
    // A configuration of one binding on the tap-preserving Space hold leader.
    ConfigurationStore::Options storeOptions;
    storeOptions.configURL = folder.filePath(appearance + "/config.json");
    storeOptions.legacyConfigurationProvider = [] {
      AppConfiguration configuration;
      configuration.setBindings({FlatKeysAndActionRow{}});
      return configuration;
    };
    storeOptions.notificationCenter = &center;
    ConfigurationStore store(storeOptions);
    SettingsWindowController::Dependencies deps;
    deps.services.userDefaults = defaults;
    deps.services.store = &store;
    deps.services.notificationCenter = &center;
    SettingsWindowController controller(std::move(deps));
    auto shoot = [&](const QString& name) {
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      // The offscreen cursor rests at the corner, over the first toolbar button.
      for (auto* button : controller.window()->findChildren<QToolButton*>()) button->setAttribute(Qt::WA_UnderMouse, false);
      controller.window()->grab().save(out.filePath(QStringLiteral("settings-%1-%2.png").arg(name, appearance)));
    };
    for (const auto& entry : settingsPaneTable()) {
      controller.show(entry.pane);
      shoot(QString::fromLatin1(entry.identifier));
    }
    // The delays pane again: advanced open and a short activation delay.
    defaults->setBool(PreferenceKeys::DelayOptionsAdvancedExpanded, true);
    defaults->setNumber(PreferenceKeys::TapPreservingHoldLeaderActivationDelay, 0.1);
    center.post(NotificationNames::OrvaneReloadSettingsPanes, QVariant::fromValue(SettingsPane::delays));
    shoot(QStringLiteral("delays-advanced"));
    // The about pane's acknowledgements sheet.
    controller.show(SettingsPane::about);
    if (auto* page = qobject_cast<SettingsPageView*>(controller.window()->selectedContent())) {
      if (auto* about = qobject_cast<AboutPaneView*>(page->paneView())) {
        about->showAcknowledgements();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        about->acknowledgementsSheet()->grab().save(
            out.filePath(QStringLiteral("settings-acknowledgements-%1.png").arg(appearance)));
        about->acknowledgementsSheet()->close();
      }
    }
    // The general pane with the Search Trigger switched off.
    defaults->setNumber(PreferenceKeys::HintSearchTriggerKeyCode, -1);
    center.post(NotificationNames::OrvaneReloadSettingsPanes, QVariant::fromValue(SettingsPane::general));
    shoot(QStringLiteral("general-search-trigger-off"));
    defaults->setNumber(PreferenceKeys::HintSearchTriggerKeyCode, 44);

    // The disabled-applications sheet: three disabled (the second selected,
    // the third no longer installed) and two recent applications.
    const QDir apps(folder.filePath(appearance + "-applications"));
    apps.mkpath(".");
    const QString editor = desktopEntry(apps, "text-editor", "Text Editor", QColor("#1c7ed6"), "T");
    const QString terminal = desktopEntry(apps, "terminal", "Terminal", QColor("#343a40"), ">");
    const QString browser = desktopEntry(apps, "web-browser", "Web Browser", QColor("#e8590c"), "W");
    const QString mail = desktopEntry(apps, "mail", "Mail", QColor("#1098ad"), "M");
    const QString missing = QStringLiteral("/opt/retired/bin/old-remote-desktop-client");
    {
      AppConfiguration configuration = store.configuration();
      configuration.disabledApplications = {editor, terminal, missing};
      configuration.suggestedDisabledApplicationPaths = {browser, mail, editor};
      store.save(configuration, ConfigurationStore::WriteMode::synchronous);
    }
    DisabledApplicationsEditorDialog filled(store);
    filled.view()->selectApplication(terminal);
    filled.resize(filled.minimumSize());
    shootWidget(filled, out.filePath(QStringLiteral("disabled-applications-%1.png").arg(appearance)));
    DisabledApplicationsEditorDialog empty(store, QStringList{}, QStringList{});
    empty.resize(empty.minimumSize());
    shootWidget(empty, out.filePath(QStringLiteral("disabled-applications-empty-%1.png").arg(appearance)));

    // The older chooser and its open panel.
    DisabledApplicationListViewController chooser(store);
    chooser.resize(420, 150);
    shootWidget(chooser, out.filePath(QStringLiteral("disabled-application-chooser-%1.png").arg(appearance)));
    // Choosing an application opens the application chooser first; the file
    // panel only comes from its Browse button.
    QTimer::singleShot(200, &chooser, [&, appearance] {
      auto* panel = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!panel) return;
      panel->grab().save(out.filePath(QStringLiteral("disabled-application-chooser-panel-%1.png").arg(appearance)));
      panel->reject();
    });
    editor::choosePath(editor::ChooseFileKind::application, &chooser, [](QFileDialog& panel) { panel.reject(); });
  });
  return 0;
}
