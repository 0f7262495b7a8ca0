#pragma once
// What teaches the editor's keyboard map: the shortcut bar along the bottom
// of the window (key caps with a caption each, scrolling sideways when the
// window is narrow, with a close button that stays in place), the key cap
// itself, and the hint badge that floats at a control's top-right corner.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "editor/window/KeyBindingsCommands.h"

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace editor {

class KeyBindingsShortcutKeycap : public QWidget {
 public:
  explicit KeyBindingsShortcutKeycap(const QString& symbol, QWidget* parent = nullptr);
  const QString& symbol() const { return m_symbol; }
  void setSymbol(const QString& symbol);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString m_symbol;
};

class KeyBindingsShortcutBar : public QWidget {
 public:
  KeyBindingsShortcutBar(std::function<void()> onClose, QWidget* parent = nullptr);
  void setContext(const KeyBindingsShortcutBarContext& context);
  const KeyBindingsShortcutBarContext& context() const { return m_context; }
  const std::vector<KeyBindingsShortcutBarEntry>& entries() const { return m_entries; }
  QToolButton* closeButton() const { return m_close; }
  QScrollArea* scrollArea() const { return m_scroll; }

 private:
  void rebuild();

  std::function<void()> m_onClose;
  KeyBindingsShortcutBarContext m_context;
  std::vector<KeyBindingsShortcutBarEntry> m_entries;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_row = nullptr;
  QToolButton* m_close = nullptr;
  bool m_built = false;
};

// A key cap over the top-right corner of `target`, 7 px right of and 9 px
// above it, drawn above the neighbours without taking part in the layout and
// letting clicks through. It lives in `overlayParent` (a widget that holds
// the target) so it is never clipped by the target's own bounds.
class KeyboardHintBadgeWidget : public QWidget {
 public:
  KeyboardHintBadgeWidget(const QString& symbol, QWidget* target, QWidget* overlayParent);
  ~KeyboardHintBadgeWidget() override;
  void setActive(bool active);
  bool isActive() const { return m_active; }
  QWidget* target() const { return m_target; }
  const QString& symbol() const { return m_keycap->symbol(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QPointer<QWidget> m_target;
  KeyBindingsShortcutKeycap* m_keycap;
  bool m_active = false;
};

}  // namespace editor
