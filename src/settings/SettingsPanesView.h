#pragma once
// The one list of the settings panes: for each its identifier, title,
// toolbar symbol, content height and the view that fills it.
#include <QString>
#include <vector>

#include "settings/SettingsPane.h"

class QWidget;

namespace settings {

class SettingsContent;

struct SettingsPaneEntry {
  SettingsPane pane;
  const char* identifier;
  const char* title;   // English; shown through tr()
  const char* symbol;  // kit symbol of the toolbar
  int contentHeight;
  QWidget* (*makeView)(SettingsContent& content);
};

inline constexpr int kSettingsPaneContentWidth = 700;

const std::vector<SettingsPaneEntry>& settingsPaneTable();
const SettingsPaneEntry& settingsPaneEntry(SettingsPane pane);
QString settingsPaneTitle(SettingsPane pane);

}  // namespace settings
