#pragma once
// The single-binding layout's section numbers and the jumps they start. Each
// section has a Ctrl-digit number (KeyBindingInspectorActionState's
// numberedShortcutLayout); a hidden button per number jumps to its section:
// Ctrl-1 starts recording the shortcut once its keys are up, the parameter
// digit of a path kind opens the chooser, the others scroll to their section,
// focus its control and click it on a later turn of the main thread, unless a
// newer jump or another binding came first (the activation request).
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/inspector/KeyBindingInspectorActionState.h"
#include "editor/inspector/KeyBindingInspectorAfterRunning.h"
#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/KeyBindingInspectorInputs.h"
#include "editor/inspector/ShortcutEditingState.h"

namespace editor {

class KeyBindingInspectorSections {
 public:
  // One hidden Ctrl-digit button of the single-binding layout.
  struct SectionShortcut {
    enum class Jump { shortcutSection, focusableSection, parameterSection };
    int number = 1;
    Jump jump = Jump::shortcutSection;
    InspectorSectionFocus focus = InspectorSectionFocus::shortcut;
    InspectorScrollTarget target = InspectorScrollTarget::shortcut;
    bool operator==(const SectionShortcut&) const = default;
  };

  // Everything handed in outlives the part.
  KeyBindingInspectorSections(KeyBindingInspectorHost& host, const KeyBindingInspectorScreen& screen,
                              const KeyBindingInspectorInputs& inputs, KeyBindingInspectorActionState& action,
                              ShortcutEditingState& shortcut, const KeyBindingInspectorAfterRunning& afterRunning);
  // Drops deferred work and ends a pending Ctrl-1 release watch.
  ~KeyBindingInspectorSections();
  KeyBindingInspectorSections(const KeyBindingInspectorSections&) = delete;
  KeyBindingInspectorSections& operator=(const KeyBindingInspectorSections&) = delete;

  // The hidden Ctrl-digit buttons, in order; empty when there are none
  // (shortcuts off, no binding, or a multiple selection).
  std::vector<SectionShortcut> sectionShortcuts() const;
  // Their group's identity: rebuilt when the row or the Description number changes.
  QString sectionShortcutsIdentity() const;
  // Ctrl plus the digit: what a hidden button of that number does.
  void triggerSectionShortcut(int number);
  // "Ctrl+<n>" for a section number.
  static QString sectionBadgeText(int number);
  // Both flags on: the sections show their number badges.
  bool sectionBadgesActive() const;

  void jumpToShortcutSection();
  void jumpToFocusableSection(InspectorSectionFocus focus, InspectorScrollTarget target);
  void jumpToParameterSection();
  const QUuid& sectionActivationRequestID() const { return m_sectionActivationRequestID; }
  bool isActivationRequestCurrent(const QUuid& requestID) const { return requestID == m_sectionActivationRequestID; }
  // Ctrl-1 waits for its keys to be released.
  bool isAwaitingInvocationRelease() const { return m_isAwaitingInvocationRelease; }
  const std::optional<InspectorSectionFocus>& focusedSection() const { return m_focusedSection; }
  // The user moved the keyboard focus to a section's control (or away); the
  // screen is not told back.
  void setFocusedSection(std::optional<InspectorSectionFocus> focus);
  // Focuses a section and has the screen follow.
  void focusSection(InspectorSectionFocus focus);

  // The inspected binding changed: a pending activation is abandoned and a
  // pending Ctrl-1 release watch ends.
  void reset();
  // The panel left the screen: a pending Ctrl-1 release watch ends.
  void cancelInvocationReleaseWatch();

 private:
  QUuid renewActivationRequest();
  void focusAndActivateSection(InspectorSectionFocus focus, const QUuid& requestID);
  void scrollTo(InspectorScrollTarget target, bool animated);
  // One main-thread hop (at once without a screen), dropped once the part is gone.
  void later(std::function<void()> work);

  KeyBindingInspectorHost& m_host;
  const KeyBindingInspectorScreen& m_screen;
  const KeyBindingInspectorInputs& m_inputs;
  KeyBindingInspectorActionState& m_action;
  ShortcutEditingState& m_shortcut;
  const KeyBindingInspectorAfterRunning& m_afterRunning;

  QUuid m_sectionActivationRequestID = QUuid::createUuid();
  std::optional<InspectorSectionFocus> m_focusedSection;
  bool m_isAwaitingInvocationRelease = false;
  std::function<void()> m_cancelInvocationReleaseWatch;
  // Ends deferred work once the part is gone.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace editor
