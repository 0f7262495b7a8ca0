/*
 * Describes the outline to assistive technology as a tree with selectable items. Once
 * installKeyBindingTreeAccessibility has registered outlineInterface, Qt hands it objects that
 * need an interface and gets back a tree, a tree item or null. The tree's focused child and a
 * row's focused flag both come from the view's cursor row, so the two agree. Selection is read
 * from the rows on request, and announceSelectedStateChange tells listeners when to read it again.
 */
#include "editor/list/KeyBindingTreeAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "editor/list/KeyBindingTreeActionRow.h"
#include "editor/list/KeyBindingTreeNodeRow.h"
#include "editor/list/KeyBindingTreeView.h"

namespace editor {

namespace {

const KeyBindingTreeView* outlineOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (const auto* view = dynamic_cast<const KeyBindingTreeView*>(w)) return view;
  }
  return nullptr;
}

class OutlineAccessible final : public QAccessibleWidget {
 public:
  explicit OutlineAccessible(KeyBindingTreeView* view) : QAccessibleWidget(view, QAccessible::Tree) {}

  // While the view itself holds the keyboard focus, the cursor row stands in as the focused child.
  // Without focus or a cursor row, the base class's answer is used.
  QAccessibleInterface* focusChild() const override {
    const auto* view = static_cast<const KeyBindingTreeView*>(widget());
    if (QWidget* row = view->hasFocus() ? view->cursorRow() : nullptr) return QAccessible::queryAccessibleInterface(row);
    return QAccessibleWidget::focusChild();
  }
};

class OutlineRowAccessible final : public QAccessibleWidget {
 public:
  explicit OutlineRowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::TreeItem) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.focusable = true;
    if (const auto* action = dynamic_cast<const KeyBindingTreeActionRow*>(widget())) {
      state.selected = action->isSelected();
    } else if (const auto* node = dynamic_cast<const KeyBindingTreeNodeRow*>(widget())) {
      state.selected = node->model().isSelected;
    }
    const KeyBindingTreeView* view = outlineOf(widget());
    // Overwrites the base value, which follows the row widget's own focus.
    state.focused = view && view->hasFocus() && view->cursorRow() == widget();
    return state;
  }
};

QAccessibleInterface* outlineInterface(const QString&, QObject* object) {
  // A null result lets Qt go on to its other factories.
  if (!object || !object->isWidgetType()) return nullptr;
  if (auto* view = dynamic_cast<KeyBindingTreeView*>(object)) return new OutlineAccessible(view);
  if (dynamic_cast<KeyBindingTreeActionRow*>(object) || dynamic_cast<KeyBindingTreeNodeRow*>(object)) {
    return new OutlineRowAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

void installKeyBindingTreeAccessibility() {
  // The static's initializer runs once, so repeated calls don't register the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(&outlineInterface);
    return true;
  }();
  (void)installed;
}

void announceSelectedStateChange(QWidget* row) {
  if (!QAccessible::isActive()) return;
  // These flags say which states changed, not their new values. The row must therefore hold its
  // new selection before this is called.
  QAccessible::State changed;
  changed.selected = true;
  QAccessibleStateChangeEvent event(row, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace editor
