#include "editor/inspector/KeyBindingInspectorView.h"

#include <QVBoxLayout>

#include "editor/inspector/WindowInspectorInputs.h"
#include "editor/window/KeyBindingsContentState.h"

namespace editor {

KeyBindingInspectorView::KeyBindingInspectorView(KeyBindingsContentState& state, Dependencies dependencies,
                                                 QWidget* parent)
    : QWidget(parent), m_state(state), m_reservedTriggerKeyCode(dependencies.reservedTriggerKeyCode) {
  setObjectName(QStringLiteral("key-binding-inspector"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_panel = new KeyBindingInspectorPanelView(std::move(dependencies), this);
  m_panel->changed = [this] { refresh(); };
  layout->addWidget(m_panel);
  m_observer = m_state.addChangeObserver([this] { refresh(); });
  refresh();
}

KeyBindingInspectorView::~KeyBindingInspectorView() { m_state.removeChangeObserver(m_observer); }

void KeyBindingInspectorView::refresh() {
  // The inputs' callbacks may change the state while they are handed in.
  if (m_refreshing) {
    m_refreshAgain = true;
    return;
  }
  m_refreshing = true;
  do {
    m_refreshAgain = false;
    m_panel->setInputs(
        windowInspectorInputs(m_state, m_reservedTriggerKeyCode ? m_reservedTriggerKeyCode() : std::nullopt));
  } while (m_refreshAgain);
  m_refreshing = false;
}

}  // namespace editor
