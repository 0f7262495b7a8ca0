/*
 * Runs a ShortcutRecorderView and looks up each finished recording among the rows given at
 * construction. The recorder asks automaticCompletionDelay whether it may finish on its own, then
 * delivers the result to handleRecordedShortcut. That either passes the matching ids to the owner
 * or shows the no-match notice and restarts the recorder. Cancelling, clicking outside while
 * recording and the Close button all lead to the same cancel callback, and the view leaves closing
 * to its owner.
 */
#include "editor/window/KeyBindingShortcutLocatorView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/EditorText.h"
#include "editor/list/ListViewKit.h"
#include "editor/recording/KeyBindingShortcutLocator.h"
#include "editor/window/KeyBindingsCommands.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

// Returns 0.0 to finish at once, or nothing to keep waiting. With bindings for A and for A then B
// under one leader key, typing A gives nothing because a longer candidate remains; adding B gives
// 0.0.
std::optional<double> KeyBindingShortcutLocatorView::automaticCompletionDelay(
    const ShortcutRecordingState& state, const std::vector<FlatKeysAndActionRow>& rows) {
  const auto* recording = std::get_if<ShortcutRecordingState::RecordingTriggers>(&state.phase());
  // Before the first trigger key, or outside the trigger phase, there is no shortcut to look up,
  // so the recorder must not finish by itself.
  if (!recording || state.triggerKeys().empty()) return std::nullopt;
  const ShortcutRecordingState::RecordedShortcut shortcut{recording->leaderKey, state.triggerKeys()};
  if (KeyBindingShortcutLocator::hasLongerCandidate(shortcut, rows)) return std::nullopt;
  return 0.0;
}

KeyBindingShortcutLocatorView::KeyBindingShortcutLocatorView(Inputs inputs,
                                                             ShortcutRecorderView::Environment environment,
                                                             QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("key-binding-shortcut-locator-sheet"));
  setAccessibleName(localized("Find by Shortcut"));
  setFixedWidth(440);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(12);
  layout->addWidget(styledLabel(localized("Find by Shortcut"), TextStyle::headline, TextTone::primary, this));

  ShortcutRecorderController::Inputs recorderInputs;
  recorderInputs.leaderKey = m_inputs.initialLeaderKey;
  recorderInputs.startsRecordingOnAppear = true;
  recorderInputs.showsRecordingCancelButton = true;
  recorderInputs.isCompact = false;
  // The G of Ctrl+Shift+G may still be down when the recorder starts.
  recorderInputs.initialKeyCodesToIgnoreIfPressed = {KeyBindingsKeyCode::g};
  recorderInputs.automaticCompletionDelay = [this](const ShortcutRecordingState& state) {
    return automaticCompletionDelay(state, m_inputs.rows);
  };
  recorderInputs.recordingCompletionHint = localized("Continue typing, or press Return to find this shortcut.");
  recorderInputs.didCancel = [this] {
    if (m_inputs.cancel) m_inputs.cancel();
  };
  // This copies didCancel, so it has to come after that callback is assigned; earlier it would
  // copy an empty function.
  recorderInputs.didClickOutsideWhileRecording = recorderInputs.didCancel;
  recorderInputs.recordingStateChanged = [this](const std::optional<ShortcutRecordingState>& state) {
    if (m_inputs.shortcutEditingStateChanged) m_inputs.shortcutEditingStateChanged(state.has_value());
  };
  recorderInputs.didRecord = [this](const ShortcutRecordingState::RecordedShortcut& shortcut) {
    handleRecordedShortcut(shortcut);
  };
  // The inputs are moved away here, so every callback and option must be set above this line.
  m_recorder = new ShortcutRecorderView(std::move(recorderInputs), std::move(environment), this);
  layout->addWidget(m_recorder);

  m_noMatch = new QWidget(this);
  m_noMatch->setObjectName(QStringLiteral("key-binding-shortcut-locator-no-match"));
  auto* noMatch = new QHBoxLayout(m_noMatch);
  noMatch->setContentsMargins(0, 0, 0, 0);
  noMatch->setSpacing(6);
  auto* icon = new QLabel(m_noMatch);
  icon->setPixmap(ui::symbolPixmap(QStringLiteral("magnifyingglass"), ui::SystemColors::secondaryLabel(palette()),
                                   {14, 14}, devicePixelRatioF()));
  noMatch->addWidget(icon);
  m_noMatchText = styledLabel(localized("No matching key bindings"), TextStyle::callout, TextTone::secondary, m_noMatch);
  noMatch->addWidget(m_noMatchText);
  noMatch->addStretch(1);
  m_noMatch->setAccessibleName(localized("No matching key bindings"));
  // The notice stays hidden until a lookup fails. Once shown it remains visible while the next
  // attempt is recorded.
  m_noMatch->hide();
  layout->addWidget(m_noMatch);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new QPushButton(localized("Close"), this);
  close->setObjectName(QStringLiteral("key-binding-shortcut-locator-close"));
  // Without a focus policy the button cannot take keyboard focus from the recorder by click or
  // Tab.
  close->setFocusPolicy(Qt::NoFocus);
  connect(close, &QPushButton::clicked, this, [this] {
    if (m_inputs.cancel) m_inputs.cancel();
  });
  buttons->addWidget(close);
  layout->addLayout(buttons);
}

void KeyBindingShortcutLocatorView::handleRecordedShortcut(const ShortcutRecordingState::RecordedShortcut& shortcut) {
  // The recorder receives the finished shortcut before the lookup, so it has it whether or not a
  // binding matches.
  m_recorder->setShortcut(shortcut.leaderKey, shortcut.triggerKeys);
  const auto ids = KeyBindingShortcutLocator::matchingRowIDs(shortcut, m_inputs.rows);
  if (!ids.empty()) {
    // All matching ids are passed on together, since several bindings can share one shortcut. The
    // return keeps a hit from showing the notice or restarting the recorder.
    if (m_inputs.locate) m_inputs.locate(ids);
    return;
  }
  m_noMatch->show();
  // Counting up first gives a token not used before: 1 after the first miss, 2 after the second.
  // Recording the same unmatched shortcut twice therefore still changes the token.
  m_recorder->setRestartToken(++m_restartToken);
}

}  // namespace editor
