#include "editor/window/KeyBindingInspectorView.h"

#include <QVBoxLayout>

#include "editor/window/KeyBindingsContentState.h"

namespace editor {

KeyBindingInspectorView::KeyBindingInspectorView(KeyBindingsContentState& state, Dependencies dependencies,
                                                 QWidget* parent)
    : QWidget(parent), WindowInspectorHost(state), m_reservedTriggerKeyCode(dependencies.reservedTriggerKeyCode) {
  setObjectName(QStringLiteral("key-binding-inspector"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_panel = new KeyBindingInspectorPanelView(*this, std::move(dependencies), this);
  layout->addWidget(m_panel);
  m_observer = m_state.addChangeObserver([this] { refresh(); });
  refresh();
}

KeyBindingInspectorView::~KeyBindingInspectorView() {
  m_state.removeChangeObserver(m_observer);
  // The panel reaches its host (this) until it is gone.
  delete m_panel;
}

void KeyBindingInspectorView::refresh() {
  // What the inspector reports while its inputs are handed in changes the
  // state, which tells its observers on a later turn: one pass is enough.
  m_panel->setInputs(windowInspectorInputs(m_state, m_reservedTriggerKeyCode ? m_reservedTriggerKeyCode() : std::nullopt));
}

}  // namespace editor
