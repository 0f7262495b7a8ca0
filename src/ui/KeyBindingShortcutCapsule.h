#pragma once
// The compact read-only picture of a shortcut: the leader (the Space key as a
// square symbol) and the trigger keys' names in one rounded capsule. Its
// tooltip and accessible name spell the shortcut out.
#include <QWidget>
#include <vector>

#include "model/LeaderKey.h"

namespace ui {

class KeyBindingShortcutCapsule : public QWidget {
 public:
  KeyBindingShortcutCapsule(const LeaderKey& leaderKey, std::vector<int> keys, QWidget* parent = nullptr);
  void setShortcut(const LeaderKey& leaderKey, std::vector<int> keys);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QFont triggerFont() const;
  int leaderWidth() const;

  LeaderKey m_leaderKey;
  std::vector<int> m_keys;
};

}  // namespace ui
