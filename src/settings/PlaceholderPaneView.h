#pragma once
// The page of a pane whose settings are not in this version yet: its title
// and a line that says so.
#include <QWidget>

class SettingsContent;

class PlaceholderPaneView : public QWidget {
  Q_OBJECT
 public:
  PlaceholderPaneView(SettingsContent& content, const QString& title, QWidget* parent = nullptr);
};
