#include "settings/SettingsPanesView.h"

#include <QCoreApplication>

#include "settings/DelaysPaneView.h"
#include "settings/GeneralPaneView.h"
#include "settings/PlaceholderPaneView.h"
#include "settings/SettingsContent.h"
#include "settings/SupportPaneView.h"

namespace {

QString translatedTitle(const char* title) { return QCoreApplication::translate("SettingsPane", title); }

template <OrvaneSettingsPane pane>
QWidget* placeholder(SettingsContent& content) {
  return new PlaceholderPaneView(content, settingsPaneTitle(pane));
}

QWidget* delays(SettingsContent& content) { return new DelaysPaneView(content); }
QWidget* general(SettingsContent& content) { return new GeneralPaneView(content); }

}  // namespace

const std::vector<SettingsPaneEntry>& settingsPaneTable() {
  using P = OrvaneSettingsPane;
  static const std::vector<SettingsPaneEntry> table{
      {P::general, "general", QT_TRANSLATE_NOOP("SettingsPane", "General"), "switch.2", 660, general},
      {P::delays, "delays", QT_TRANSLATE_NOOP("SettingsPane", "Delays"), "timer", 520, delays},
      {P::updates, "updates", QT_TRANSLATE_NOOP("SettingsPane", "Updates"), "arrow.triangle.2.circlepath", 300,
       placeholder<P::updates>},
      {P::support, "support", QT_TRANSLATE_NOOP("SettingsPane", "Support"), "questionmark.circle", 320,
       [](SettingsContent& content) -> QWidget* { return new SupportPaneView(content); }},
      {P::about, "about", QT_TRANSLATE_NOOP("SettingsPane", "About"), "info.circle", 320, placeholder<P::about>},
      {P::aiIntegration, "ai", QT_TRANSLATE_NOOP("SettingsPane", "AI"), "wand.and.sparkles", 330,
       placeholder<P::aiIntegration>},
      {P::developer, "developer", QT_TRANSLATE_NOOP("SettingsPane", "Developer"), "ladybug", 640,
       placeholder<P::developer>},
  };
  return table;
}

const SettingsPaneEntry& settingsPaneEntry(OrvaneSettingsPane pane) {
  for (const auto& entry : settingsPaneTable()) {
    if (entry.pane == pane) return entry;
  }
  return settingsPaneTable().front();
}

QString settingsPaneTitle(OrvaneSettingsPane pane) { return translatedTitle(settingsPaneEntry(pane).title); }
