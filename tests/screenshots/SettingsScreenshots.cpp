// Renders every pane of the settings window, light and dark, to PNG files
// (scripts/screenshots.sh): the developer tools and the AI pane revealed so
// all seven panes show, and the delays pane once more with its advanced group
// open and an activation delay below the recommended one; the configuration
// has no tap leaders, so the tap rows carry their notes. Last, the general
// pane with the Search Trigger switched off, and the acknowledgements sheet.
#include <QApplication>
#include <QToolButton>
#include <QFont>
#include <QStyle>
#include <QTemporaryDir>

#include "platform/FileUserDefaults.h"
#include "screenshots/ScreenshotKit.h"
#include "settings/AboutPaneView.h"
#include "settings/SettingsPageView.h"
#include "settings/SettingsPanesView.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsWindowController.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  screenshots::useFusionLook();
  const QDir out = screenshots::outputFolder(argc, argv);
  QTemporaryDir folder;

  screenshots::forEachAppearance([&](const QString& appearance) {
    auto defaults = std::make_shared<platform::FileUserDefaults>(folder.path() + "/" + appearance,
                                                                 QStringLiteral("name.tirl.Orvane"));
    defaults->setBool(SettingsPreferenceKeys::ShowsDeveloperDebugSettings, true);
    defaults->setBool(SettingsPreferenceKeys::ShowDebugAIIntegrationOptions, true);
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
    OrvaneSettingsWindowController::Dependencies deps;
    deps.services.userDefaults = defaults;
    deps.services.store = &store;
    deps.services.notificationCenter = &center;
    OrvaneSettingsWindowController controller(std::move(deps));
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
    defaults->setBool(QStringLiteral("DelayOptionsAdvancedExpanded"), true);
    defaults->setNumber(PreferenceKeys::TapPreservingHoldLeaderActivationDelay, 0.1);
    center.post(NotificationNames::OrvaneReloadSettingsPanes, QVariant::fromValue(OrvaneSettingsPane::delays));
    shoot(QStringLiteral("delays-advanced"));
    // The about pane's acknowledgements sheet.
    controller.show(OrvaneSettingsPane::about);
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
    center.post(NotificationNames::OrvaneReloadSettingsPanes, QVariant::fromValue(OrvaneSettingsPane::general));
    shoot(QStringLiteral("general-search-trigger-off"));
  });
  return 0;
}
