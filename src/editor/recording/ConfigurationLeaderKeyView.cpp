/*
 * Lets the user choose a tap leader's hot key, either by recording a combination or by picking one
 * modifier, and tells the host the result. The two radio groups and the recorder feed user input
 * into m_state, which works out the resulting hot key; report() then brings the widgets in line
 * with m_state and calls the host's handler. A recorded combination is also written to the named
 * shortcut store, which is held by reference and must outlive the view.
 */
#include "editor/recording/ConfigurationLeaderKeyView.h"

#include <QButtonGroup>
#include <QFrame>
#include <QPainter>
#include <QRadioButton>
#include "ui/FittingStack.h"
#include <QVBoxLayout>

#include "editor/recording/ShortcutRecordingState.h"
#include "ui/HotKeyRecorderControl.h"
#include "ui/RoundedCard.h"
#include "ui/SystemColors.h"

namespace editor {

using Kind = ConfigurationLeaderKeyState::LeaderKeyKind;

ConfigurationLeaderKeyView::ConfigurationLeaderKeyView(NamedShortcutStore& store, const QString& recorderName,
                                                       const std::optional<HotKey>& hostHotKey,
                                                       std::function<void(const std::optional<HotKey>&)> didChangeHandler,
                                                       std::function<void(bool)> recorderFocusedHandler,
                                                       QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_name(recorderName),
      m_state(ConfigurationLeaderKeyState::seeded(hostHotKey)),
      m_didChange(std::move(didChangeHandler)),
      m_recorder(new ui::HotKeyRecorderControl(this)),
      m_kindGroup(new QButtonGroup(this)),
      m_modifierGroup(new QButtonGroup(this)),
      m_stack(new ui::FittingStack(this)) {
  // Has to run before the store is read further down, because the recorder shows what the store
  // holds under m_name, not hostHotKey itself.
  ConfigurationLeaderKeyState::prepareStore(m_store, m_name, hostHotKey);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(0);
  auto* kinds = new QHBoxLayout();
  kinds->setSpacing(16);
  for (Kind kind : {Kind::combo, Kind::singleModifier}) {
    auto* button = new QRadioButton(ConfigurationLeaderKeyState::title(kind), this);
    button->setObjectName(kind == Kind::combo ? QStringLiteral("leader-hot-key-kind-combination")
                                              : QStringLiteral("leader-hot-key-kind-single-modifier"));
    // The enum value doubles as the button id, so the click handler can cast the id straight back
    // to a Kind.
    m_kindGroup->addButton(button, static_cast<int>(kind));
    kinds->addWidget(button);
  }
  kinds->addStretch(1);
  column->addLayout(kinds);
  column->addSpacing(6 + 8);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setFixedHeight(1);
  QPalette dividerPalette = divider->palette();
  // A plain QFrame line is drawn in the WindowText colour, so that is the role to override.
  dividerPalette.setColor(QPalette::WindowText, ui::SystemColors::separator(palette()));
  divider->setPalette(dividerPalette);
  column->addWidget(divider);
  column->addSpacing(8);

  auto* comboPage = new QWidget(m_stack);
  auto* comboLayout = new QHBoxLayout(comboPage);
  comboLayout->setContentsMargins(0, 0, 0, 0);
  comboLayout->addWidget(m_recorder);
  comboLayout->addStretch(1);
  const auto stored = m_store.shortcut(m_name);
  // Filled before onChange is set, so showing the stored shortcut neither writes to the store nor
  // reaches the host.
  if (stored) m_recorder->setShortcut(ui::HotKeyRecorderControl::Shortcut{stored->keyCode, stored->modifiers});
  // The store is updated before the host hears of the change, so a handler that reads the store
  // finds the new shortcut. A cleared recorder arrives as nullopt and goes on as nullopt to both
  // the store and the state.
  m_recorder->onChange = [this](const std::optional<ui::HotKeyRecorderControl::Shortcut>& shortcut) {
    std::optional<RecordedHotKeyShortcut> recorded;
    if (shortcut) recorded = RecordedHotKeyShortcut{shortcut->keyCode, shortcut->modifiers};
    m_store.setShortcut(recorded, m_name);
    report(m_state.recorderChanged(recorded));
  };
  m_recorder->onFocusChange = std::move(recorderFocusedHandler);

  auto* modifierPage = new QWidget(m_stack);
  auto* modifierLayout = new QVBoxLayout(modifierPage);
  modifierLayout->setContentsMargins(0, 0, 0, 0);
  modifierLayout->setSpacing(8);
  // In the desktop's order: Ctrl, Alt, Shift, Super.
  for (SingleTapModifier modifier : {SingleTapModifier::command, SingleTapModifier::option, SingleTapModifier::shift,
                                     SingleTapModifier::control}) {
    auto* button = new QRadioButton(ShortcutRecordingState::modifierLabel(modifier), modifierPage);
    button->setObjectName(QStringLiteral("leader-single-modifier-") + rawValue(modifier));
    m_modifierGroup->addButton(button, static_cast<int>(modifier));
    modifierLayout->addWidget(button);
  }
  // showKind() picks pages by index, so the combination page must be added first (0) and the
  // modifier page second (1).
  m_stack->addPage(comboPage);
  m_stack->addPage(modifierPage);
  column->addWidget(m_stack);

  m_kindGroup->button(static_cast<int>(m_state.selectedLeaderKeyKind))->setChecked(true);
  // button() returns null for an unknown id, so currentModifier must be one of the four modifiers
  // given a button above.
  m_modifierGroup->button(static_cast<int>(m_state.currentModifier))->setChecked(true);
  showKind();
  // idClicked is emitted for user clicks but not for setChecked(), so the checks made above and in
  // report() don't come back as new choices.
  connect(m_kindGroup, &QButtonGroup::idClicked, this, [this](int id) {
    report(m_state.selectKind(static_cast<Kind>(id)));
    showKind();
  });
  connect(m_modifierGroup, &QButtonGroup::idClicked, this,
          [this](int id) { report(m_state.selectModifier(static_cast<SingleTapModifier>(id))); });
}

// The kind button and the page are set from m_state, not from the widget that was used, so the
// view shows whatever kind the state settled on. This is done before the host's handler runs.
void ConfigurationLeaderKeyView::report(const std::optional<HotKey>& hotKey) {
  m_kindGroup->button(static_cast<int>(m_state.selectedLeaderKeyKind))->setChecked(true);
  showKind();
  if (m_didChange) m_didChange(hotKey);
}

void ConfigurationLeaderKeyView::showKind() {
  // Hiding the recorder while it has focus reports the focus loss.
  m_stack->setCurrentIndex(m_state.selectedLeaderKeyKind == Kind::combo ? 0 : 1);
}

void ConfigurationLeaderKeyView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  ui::paintRoundedRect(painter, rect(), 8, ui::SystemColors::withAlpha(ui::SystemColors::label(palette()), 0.035),
                       ui::SystemColors::separator(palette()));
}

}  // namespace editor
