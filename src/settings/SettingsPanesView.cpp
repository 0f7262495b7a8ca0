/*
 * Ties each pane to its title, symbol, height and view factory in one static table, which the
 * window builder and the title lookup both go through. The order of the rows does not set the
 * order in the toolbar, which comes from SettingsWindowPanePolicy.
 */
#include "settings/SettingsPanesView.h"

#include <QCoreApplication>

#include "settings/AIIntegrationPaneView.h"
#include "settings/AboutPaneView.h"
#include "settings/DelaysPaneView.h"
#include "settings/DeveloperPaneView.h"
#include "settings/GeneralPaneView.h"
#include "settings/SettingsContent.h"
#include "settings/SettingsTranslation.h"
#include "settings/SupportPaneView.h"
#include "settings/UpdatesPaneView.h"

namespace settings {

namespace {

// The table's titles are only marked for translation; the lookup happens here at each call, under
// the same "settings" context as the marks.
QString translatedTitle(const char* title) { return tr(title); }

// The table stores plain function pointers, so a factory can't capture anything: all a view needs
// must come through `content`.
QWidget* delays(SettingsContent& content) { return new DelaysPaneView(content); }
QWidget* general(SettingsContent& content) { return new GeneralPaneView(content); }
QWidget* updates(SettingsContent& content) { return new UpdatesPaneView(content); }
QWidget* about(SettingsContent& content) { return new AboutPaneView(content); }
QWidget* aiIntegration(SettingsContent& content) { return new AIIntegrationPaneView(content); }
QWidget* developer(SettingsContent& content) { return new DeveloperPaneView(content); }

}  // namespace

const std::vector<SettingsPaneEntry>& settingsPaneTable() {
  using P = SettingsPane;
  // Built on the first call and kept until the program ends, so the references handed out stay
  // valid.
  static const std::vector<SettingsPaneEntry> table{
      {P::general, "general", QT_TRANSLATE_NOOP("settings", "General"), "switch.2", 660, general},
      {P::delays, "delays", QT_TRANSLATE_NOOP("settings", "Delays"), "timer", 520, delays},
      {P::updates, "updates", QT_TRANSLATE_NOOP("settings", "Updates"), "arrow.triangle.2.circlepath", 300,
       updates},
      {P::support, "support", QT_TRANSLATE_NOOP("settings", "Support"), "questionmark.circle", 320,
       [](SettingsContent& content) -> QWidget* { return new SupportPaneView(content); }},
      {P::about, "about", QT_TRANSLATE_NOOP("settings", "About"), "info.circle", 320, about},
      {P::aiIntegration, "ai", QT_TRANSLATE_NOOP("settings", "AI"), "wand.and.sparkles", 330,
       aiIntegration},
      {P::developer, "developer", QT_TRANSLATE_NOOP("settings", "Developer"), "ladybug", 640,
       developer},
  };
  return table;
}

const SettingsPaneEntry& settingsPaneEntry(SettingsPane pane) {
  for (const auto& entry : settingsPaneTable()) {
    if (entry.pane == pane) return entry;
  }
  // A pane without a row gets the first one, general, so every new SettingsPane value needs a row
  // of its own.
  return settingsPaneTable().front();
}

QString settingsPaneTitle(SettingsPane pane) { return translatedTitle(settingsPaneEntry(pane).title); }

}  // namespace settings
