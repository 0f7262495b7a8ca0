#pragma once
// The delays pane: a short introduction, a divider and the delay rows.
#include <QWidget>

namespace settings {

class SettingsContent;
class DelayOptionsView;

class DelaysPaneView : public QWidget {
  Q_OBJECT
 public:
  explicit DelaysPaneView(SettingsContent& content, QWidget* parent = nullptr);
  DelayOptionsView* options() const { return m_options; }

 private:
  DelayOptionsView* m_options;
};

}  // namespace settings
