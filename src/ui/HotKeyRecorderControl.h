#pragma once
// A focusable control that records one key combination: the key as a mac key
// code and the held modifiers as a Carbon mask. Click it, press the
// combination; Escape gives up, Delete or the clear button clears it. While
// it has focus every key goes to it, window shortcuts included.
#include <QWidget>
#include <QtGlobal>
#include <functional>
#include <optional>

class QToolButton;

namespace ui {

class HotKeyRecorderControl : public QWidget {
 public:
  struct Shortcut {
    quint32 keyCode = 0;
    quint32 modifiers = 0;  // Carbon mask
    bool operator==(const Shortcut&) const = default;
  };

  explicit HotKeyRecorderControl(QWidget* parent = nullptr);
  ~HotKeyRecorderControl() override;

  std::optional<Shortcut> shortcut() const { return m_shortcut; }
  // Shows a value without reporting it.
  void setShortcut(const std::optional<Shortcut>& shortcut);

  // Called with every change the user makes (a shortcut, or none when cleared).
  std::function<void(const std::optional<Shortcut>&)> onChange;
  // Called when the control gains or loses keyboard focus; a loss is also
  // reported when the control is hidden or destroyed while focused.
  std::function<void(bool)> onFocusChange;

  // "Ctrl+Shift+K" for a shortcut.
  static QString text(const Shortcut& shortcut);

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void reportFocus(bool focused);
  void change(const std::optional<Shortcut>& shortcut);

  std::optional<Shortcut> m_shortcut;
  QToolButton* m_clear;
  bool m_reportedFocus = false;
};

}  // namespace ui
