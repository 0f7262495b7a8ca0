#pragma once
// The page of a pane whose settings are not in this version yet: its title
// and a line that says so. The general pane already holds the hint-window
// delay.
#include <QWidget>

class SettingsContent;

class PlaceholderPaneView : public QWidget {
  Q_OBJECT
 public:
  PlaceholderPaneView(SettingsContent& content, const QString& title, QWidget* parent = nullptr);
};
