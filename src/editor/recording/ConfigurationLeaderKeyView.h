#pragma once
// The hot key of a tap leader: a recorded combination or one modifier tapped
// alone. Reports every change and whether its recorder has keyboard focus.
#include <QWidget>
#include <functional>
#include <optional>

#include "editor/recording/ConfigurationLeaderKeyState.h"

class QButtonGroup;

namespace ui {
class FittingStack;
class HotKeyRecorderControl;
}

namespace editor {

class ConfigurationLeaderKeyView : public QWidget {
 public:
  ConfigurationLeaderKeyView(NamedShortcutStore& store, const QString& recorderName,
                             const std::optional<HotKey>& hostHotKey,
                             std::function<void(const std::optional<HotKey>&)> didChangeHandler,
                             std::function<void(bool)> recorderFocusedHandler, QWidget* parent = nullptr);

  const ConfigurationLeaderKeyState& state() const { return m_state; }
  ui::HotKeyRecorderControl* recorder() const { return m_recorder; }
  QButtonGroup* kindGroup() const { return m_kindGroup; }
  QButtonGroup* modifierGroup() const { return m_modifierGroup; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void report(const std::optional<HotKey>& hotKey);
  void showKind();

  NamedShortcutStore& m_store;
  QString m_name;
  ConfigurationLeaderKeyState m_state;
  std::function<void(const std::optional<HotKey>&)> m_didChange;
  ui::HotKeyRecorderControl* m_recorder;
  QButtonGroup* m_kindGroup;
  QButtonGroup* m_modifierGroup;
  ui::FittingStack* m_stack;
};

}  // namespace editor
