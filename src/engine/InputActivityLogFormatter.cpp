/*
 * Turns recorder entries into English log lines. renderedLine does one entry: it fills time,
 * delta, body and tone according to the entry's kind, and plainText runs it over a list below a
 * header and legend. For an input event, inputBody joins the texts for key, state, decision and
 * effects, while the tone overloads pick a tone from the same decision. No state is kept between
 * calls, so the caller passes in the previous entry's date for the delta. The text and tone
 * overloads are declared in the header, which lets the helpers here call them before their
 * definitions.
 */
#include "engine/InputActivityLogFormatter.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

#include "common/Overloaded.h"
#include "model/KeyCodes.h"

namespace InputActivityLogFormatter {
namespace {

using Core = KeyEventEngineCore;
using Trace = Core::DecisionTrace;
using Snap = Core::DebugStateSnapshot;

QString L(const LeaderKey& leaderKey) { return leaderKey.keyShortName(); }

// Fixed to three decimals, so two delays in one message compare digit by digit: 0.25 gives
// "0.250s".
QString S(double seconds) { return QString::asprintf("%.3fs", seconds); }

// Joins the key names with a middle dot, so two keys shown as A and B give "A·B". An empty path
// gives an empty string, which is why callers that add a space in front test for an empty path
// first.
QString K(const std::vector<int>& keys) {
  QStringList names;
  for (int key : keys) names << displayString(key);
  return names.join(QChar(0x00B7));
}

// Fills up with spaces on the right and never cuts: text already at or over the width comes back
// unchanged and pushes the rest of its line to the right. The width counts UTF-16 units, and the
// symbols used in this file's columns take one unit each.
QString padded(QString text, int width) {
  if (text.size() < width) text += QString(width - text.size(), QLatin1Char(' '));
  return text;
}

// Local time with milliseconds. The time zone is not shown in the line.
QString timeText(const QDateTime& date) {
  return date.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

// Seconds since the previous entry, always 7 characters wide so that the bodies line up. 1234 ms
// gives "+1.234" and one space of padding; the first entry, with no previous date, gets 7 spaces.
QString deltaText(const QDateTime& date, const std::optional<QDateTime>& previousDate) {
  if (!previousDate) return QString(7, QLatin1Char(' '));
  double seconds = static_cast<double>(previousDate->msecsTo(date)) / 1000.0;
  // Wall-clock dates can run backwards when the clock is set, which would give a negative gap;
  // that shows as +0.000. The upper bound gives "+99.999", exactly 7 characters, so a long pause
  // cannot widen the column.
  seconds = std::clamp(seconds, 0.0, 99.999);
  return padded(QString::asprintf("+%.3f", seconds), 7);
}

// The symbols for keys, modifiers and mouse buttons are explained in the legend that plainText
// writes, so a change here needs the same change there. There is no default case, which lets
// compilers warn about an enumerator that is not handled; the empty return after the switch is for
// values outside the enumeration.
QString eventSymbol(InputActivityRecorder::EventKind kind) {
  switch (kind) {
    case InputActivityRecorder::EventKind::keyDown: return QStringLiteral("↓");
    case InputActivityRecorder::EventKind::keyUp: return QStringLiteral("↑");
    case InputActivityRecorder::EventKind::flagsChanged: return QStringLiteral("◆");
    case InputActivityRecorder::EventKind::mouseDown: return QStringLiteral("●");
    case InputActivityRecorder::EventKind::mouseUp: return QStringLiteral("○");
    case InputActivityRecorder::EventKind::tapDisabled: return QStringLiteral("✕");
  }
  return {};
}

// Mouse and grab events get a fixed word, because their key code and modifiers do not describe a
// key press. The remaining kinds show the key together with its modifiers.
QString keyText(const InputActivityRecorder::InputDetails& d) {
  switch (d.eventKind) {
    case InputActivityRecorder::EventKind::mouseDown:
    case InputActivityRecorder::EventKind::mouseUp: return QStringLiteral("mouse");
    case InputActivityRecorder::EventKind::tapDisabled: return QStringLiteral("keyboard grab");
    default: break;
  }
  return comboDisplayString(d.carbonModifiersCode, static_cast<int>(d.keyCode));
}

// Builds the body in a fixed order: symbol and key, state, decision if there is one, effects, then
// the raw numbers. The parts are joined by single spaces.
QString inputBody(const InputActivityRecorder::InputDetails& d) {
  QString keyColumn = eventSymbol(d.eventKind) + QLatin1Char(' ') + keyText(d);
  if (d.isAutoRepeat) keyColumn += QStringLiteral(" (repeat)");
  if (d.isSelfGenerated) keyColumn += QStringLiteral(" (self)");
  QStringList parts;
  // 18 characters plus the joining space put the state at offset 19, the same offset renderedLine
  // gets by padding its timer, app and action labels to 19; change these widths together. A key
  // shown as A that repeats gives "↓ A (repeat)", 12 characters and 6 spaces. With both suffixes
  // it has 19 characters, and the state moves right by one.
  parts << padded(keyColumn, 18);
  QString state = QStringLiteral("⟨") + text(d.stateBefore);
  // The arrow and second state appear only when the event changed the state, so "⟨idle⟩" means
  // idle both before and after.
  if (!(d.stateAfter == d.stateBefore)) state += QStringLiteral(" → ") + text(d.stateAfter);
  state += QStringLiteral("⟩");
  parts << state;
  // An event can come without a decision; the effects then follow the state directly.
  if (d.trace) parts << text(*d.trace);
  parts << QStringLiteral("⇒ ") + text(d.effects);
  // The unformatted key code and the event's own timestamp, which is a separate value from the
  // entry date shown at the start of the line.
  parts << QStringLiteral("[kc%1 t%2]").arg(d.keyCode).arg(QString::asprintf("%.3f", d.eventTimestamp));
  return parts.join(QLatin1Char(' '));
}

using common::Overloaded;

}  // namespace

// Short name of an engine state, as shown between the angle brackets. There is no catch-all
// lambda, so a new state type has to be given its own text before this compiles, and std::visit
// needs the same return type from each lambda.
QString text(const Snap& snapshot) {
  return std::visit(
      Overloaded{
          [](const Snap::Idle&) { return QStringLiteral("idle"); },
          [](const Snap::NormalTypingReplay&) { return QStringLiteral("typing-replay"); },
          [](const Snap::PendingSingleModifierTapLeader& s) {
            return QStringLiteral("tap-pending(") + L(s.leaderKey) + QStringLiteral(")");
          },
          [](const Snap::LeaderActive& s) {
            // Grows from left to right with optional parts. For a leader shown as X with A and B
            // typed and an action already run, the result is "leader(X A·B ✓ran)"; with nothing
            // typed or run it is "leader(X)".
            QString out = QStringLiteral("leader(") + L(s.leaderKey);
            if (!s.keyedSoFar.empty()) out += QLatin1Char(' ') + K(s.keyedSoFar);
            if (s.hasExecutedAction) out += QStringLiteral(" ✓ran");
            return out + QLatin1Char(')');
          },
          [](const Snap::HintSearch& s) {
            QString out = QStringLiteral("hint-search(") + L(s.leaderKey);
            if (!s.keyedSoFar.empty()) out += QLatin1Char(' ') + K(s.keyedSoFar);
            if (!s.query.isEmpty()) out += QStringLiteral(" ?") + s.query;
            // The test asks whether there is a selection, not whether the index is nonzero. The
            // index counts from 0 and the log from 1, so index 0 shows as "#1".
            if (s.selectionIndex) out += QStringLiteral(" #%1").arg(*s.selectionIndex + 1);
            return out + QLatin1Char(')');
          },
      },
      snapshot.value);
}

// One sentence for each kind of decision, with the values that led to it. As with the states, a
// new kind has to be added here and in tone below before the file compiles.
QString text(const Trace& trace) {
  return std::visit(
      Overloaded{
          [](const Trace::TapDisabledBySystem& t) {
            return t.wasLeaderActive
                       ? QStringLiteral("the X server interrupted the keyboard grab — leader cancelled, grab restored")
                       : QStringLiteral("the X server interrupted the keyboard grab — grab restored");
          },
          [](const Trace::HoldLeaderSuppressedByRecentTyping& t) {
            // Shows both sides of the comparison that decided the case, for example "0.120s ago <
            // 0.300s suppression delay", so a reader of the log can see how far the typing was
            // from the limit.
            return QStringLiteral("NOT a leader: last typing was ") + S(t.elapsedSinceTyping) + QStringLiteral(" ago < ") +
                   S(t.requiredDelay) + QStringLiteral(" suppression delay — ") + L(t.leaderKey) +
                   QStringLiteral(" passed as normal typing");
          },
          [](const Trace::HoldLeaderIgnoredDueToModifiers& t) {
            return QStringLiteral("NOT a leader: modifier keys held — ") + L(t.leaderKey) +
                   QStringLiteral(" passed as normal key");
          },
          [](const Trace::LeaderActivated& t) {
            return QStringLiteral("leader ") + L(t.leaderKey) + QStringLiteral(" activated — waiting for trigger keys");
          },
          [](const Trace::SingleModifierTapPending& t) {
            return QStringLiteral("possible ") + L(t.leaderKey) + QStringLiteral(" tap leader — confirming shortly");
          },
          [](const Trace::SingleModifierTapConfirmed& t) {
            return QStringLiteral("tap leader ") + L(t.leaderKey) + QStringLiteral(" confirmed — waiting for trigger keys");
          },
          [](const Trace::SingleModifierTapAbandoned& t) {
            return QStringLiteral("tap leader ") + L(t.leaderKey) + QStringLiteral(" abandoned — used as a normal modifier");
          },
          [](const Trace::TreatedAsNormalTyping& t) {
            // Here the measured time runs from the leader's key down to the press of this key, and
            // it is set against the activation delay. The strict ordering flag changes only the
            // end of the sentence.
            return QStringLiteral("NOT a trigger: pressed ") + S(t.elapsedSinceLeaderDown) + QStringLiteral(" after ") +
                   L(t.leaderKey) + QStringLiteral(" down < ") + S(t.activationDelay) +
                   QStringLiteral(" activation delay — treated as typing, ") +
                   (t.strictOrdering ? QStringLiteral("replaying immediately with strict ordering")
                                     : QStringLiteral("replaying immediately"));
          },
          [](const Trace::LeaderKeyAutoRepeatSuppressed& t) {
            return QStringLiteral("auto-repeat of held leader ") + L(t.leaderKey) + QStringLiteral(" suppressed");
          },
          [](const Trace::ActionTriggered& t) {
            return QStringLiteral("trigger ") + K(t.triggerKeys) + QStringLiteral(" matched under leader ") +
                   L(t.leaderKey) + QStringLiteral(" — running action");
          },
          [](const Trace::TriggerPrefixExtended& t) {
            return QStringLiteral("prefix ") + K(t.triggerKeys) + QStringLiteral(" under leader ") + L(t.leaderKey) +
                   QStringLiteral(" — waiting for the next trigger key");
          },
          [](const Trace::HintSearchStarted& t) {
            QString out = QStringLiteral("hint search started under leader ") + L(t.leaderKey);
            if (!t.triggerKeys.empty()) out += QStringLiteral(" after ") + K(t.triggerKeys);
            return out;
          },
          [](const Trace::HintSearchUpdated& t) {
            return QStringLiteral("hint search under leader ") + L(t.leaderKey) + QStringLiteral(" updated query to ") +
                   t.query;
          },
          [](const Trace::HintSearchSelectionChanged& t) {
            // An empty index means that no result is selected and shows as "none"; otherwise the
            // position counts from 1, in step with the "#" number in the state text.
            return QStringLiteral("hint search under leader ") + L(t.leaderKey) + QStringLiteral(" selected result ") +
                   (t.index ? QString::number(*t.index + 1) : QStringLiteral("none"));
          },
          [](const Trace::HintSearchActionTriggered& t) {
            return QStringLiteral("hint search result ") + K(t.triggerKeys) + QStringLiteral(" selected under leader ") +
                   L(t.leaderKey) + QStringLiteral(" — running action");
          },
          [](const Trace::HintSearchKeyBindingShown& t) {
            return QStringLiteral("hint search result ") + K(t.triggerKeys) + QStringLiteral(" selected under leader ") +
                   L(t.leaderKey) + QStringLiteral(" — showing key binding");
          },
          [](const Trace::HintSearchNewKeyBindingRequested& t) {
            return QStringLiteral("hint search under leader ") + L(t.leaderKey) +
                   QStringLiteral(" requested a new key binding");
          },
          [](const Trace::UnmappedTrigger& t) {
            // Since + binds tighter than ?:, each branch is a complete phrase, and the parentheses
            // keep the condition apart from the text in front of it.
            return QStringLiteral("unmapped trigger ") + K(t.triggerKeys) + QStringLiteral(" — ") +
                   (t.leaderRemainsActive
                        ? QStringLiteral("suppressed, leader ") + L(t.leaderKey) + QStringLiteral(" stays active")
                        : QStringLiteral("leader ") + L(t.leaderKey) + QStringLiteral(" ended"));
          },
          [](const Trace::HoldLeaderReleased& t) {
            // Needs no parentheses because the condition picks the whole sentence. A replayed tap
            // names the leader key twice: first as the key released, then as the character typed.
            return t.tapReplayed ? L(t.leaderKey) + QStringLiteral(" released within activation delay — typed ") +
                                       L(t.leaderKey) + QStringLiteral(" instead of leading")
                                 : L(t.leaderKey) + QStringLiteral(" released — leader ended");
          },
          [](const Trace::SuppressedDuringLeader& t) {
            return QStringLiteral("suppressed while leader ") + L(t.leaderKey) + QStringLiteral(" active");
          },
          [](const Trace::SuppressedDanglingHeldKey& t) {
            // The braces make a path of one key, so a single key code goes through the same naming
            // as a trigger path.
            return QStringLiteral("suppressed dangling ") + K({t.keyCode}) +
                   QStringLiteral(" — its key down was consumed by leader handling");
          },
          [](const Trace::LeaderCancelledByMouse& t) {
            // The parentheses are required: without them the joined text would become the
            // condition. The empty string in the other branch adds nothing to the sentence.
            return QStringLiteral("leader ") + L(t.leaderKey) + QStringLiteral(" cancelled by mouse click") +
                   (t.tapReplayed ? QStringLiteral(" — buffered ") + L(t.leaderKey) + QStringLiteral(" replayed as typing")
                                  : QString());
          },
          [](const Trace::TapLeaderIdleTimedOut& t) {
            return QStringLiteral("leader ") + L(t.leaderKey) + QStringLiteral(" timed out after inactivity");
          },
          [](const Trace::SelfGeneratedEventPassed&) {
            return QStringLiteral("self-generated event — passed back to the system untouched");
          },
          [](const Trace::PassedThrough&) { return QStringLiteral("passed through, no Orvane involvement"); },
          [](const Trace::ReplayContinuation&) { return QStringLiteral("replayed as normal typing"); },
      },
      trace.value);
}

// Sets the colour group of a decision. The action tone is kept for the two decisions whose text
// says that an action is running, and alert marks leaders that were broken off, timed out or met
// an unmapped key. Only a released hold leader looks at its data: a replayed tap counts as typing,
// a plain release is dimmed.
Tone tone(const Trace& trace) {
  return std::visit(
      Overloaded{
          [](const Trace::TapDisabledBySystem&) { return Tone::alert; },
          [](const Trace::HoldLeaderSuppressedByRecentTyping&) { return Tone::typing; },
          [](const Trace::HoldLeaderIgnoredDueToModifiers&) { return Tone::typing; },
          [](const Trace::LeaderActivated&) { return Tone::leader; },
          [](const Trace::SingleModifierTapPending&) { return Tone::leader; },
          [](const Trace::SingleModifierTapConfirmed&) { return Tone::leader; },
          [](const Trace::SingleModifierTapAbandoned&) { return Tone::alert; },
          [](const Trace::TreatedAsNormalTyping&) { return Tone::typing; },
          [](const Trace::LeaderKeyAutoRepeatSuppressed&) { return Tone::dimmed; },
          [](const Trace::ActionTriggered&) { return Tone::action; },
          [](const Trace::TriggerPrefixExtended&) { return Tone::leader; },
          [](const Trace::HintSearchStarted&) { return Tone::leader; },
          [](const Trace::HintSearchUpdated&) { return Tone::leader; },
          [](const Trace::HintSearchSelectionChanged&) { return Tone::leader; },
          [](const Trace::HintSearchActionTriggered&) { return Tone::action; },
          [](const Trace::HintSearchKeyBindingShown&) { return Tone::leader; },
          [](const Trace::HintSearchNewKeyBindingRequested&) { return Tone::leader; },
          [](const Trace::UnmappedTrigger&) { return Tone::alert; },
          [](const Trace::HoldLeaderReleased& t) { return t.tapReplayed ? Tone::typing : Tone::dimmed; },
          [](const Trace::SuppressedDuringLeader&) { return Tone::dimmed; },
          [](const Trace::SuppressedDanglingHeldKey&) { return Tone::dimmed; },
          [](const Trace::LeaderCancelledByMouse&) { return Tone::alert; },
          [](const Trace::TapLeaderIdleTimedOut&) { return Tone::alert; },
          [](const Trace::SelfGeneratedEventPassed&) { return Tone::dimmed; },
          [](const Trace::PassedThrough&) { return Tone::neutral; },
          [](const Trace::ReplayContinuation&) { return Tone::dimmed; },
      },
      trace.value);
}

// The order matters: a self-generated event is dimmed even if it carries a decision with a
// stronger tone. An event from outside without a decision is neutral.
Tone tone(const InputActivityRecorder::InputDetails& details) {
  if (details.isSelfGenerated) return Tone::dimmed;
  if (!details.trace) return Tone::neutral;
  return tone(*details.trace);
}

// Lists the effects in the order the engine gave them, as in "suppress, hint-show". An empty list
// is spelled out, so the text after the arrow is never blank.
QString text(const Core::Effects& effects) {
  if (effects.empty()) return QStringLiteral("no effects");
  QStringList names;
  for (const Core::Effect& effect : effects) {
    // Only a replay shows something of its content, the number of events: two event IDs give
    // "replay(2)". The other effects are reduced to a fixed name.
    names << std::visit(
        Overloaded{
            [](const Core::Effect::Pass&) { return QStringLiteral("pass"); },
            [](const Core::Effect::Suppress&) { return QStringLiteral("suppress"); },
            [](const Core::Effect::Replay& r) { return QStringLiteral("replay(%1)").arg(r.eventIDs.size()); },
            [](const Core::Effect::Execute&) { return QStringLiteral("execute"); },
            [](const Core::Effect::ShowKeyBinding&) { return QStringLiteral("show-binding"); },
            [](const Core::Effect::PostNotification&) { return QStringLiteral("notify"); },
            [](const Core::Effect::ShowHintWindow&) { return QStringLiteral("hint-show"); },
            [](const Core::Effect::UpdateHintWindow&) { return QStringLiteral("hint-update"); },
            [](const Core::Effect::UpdateHintSearch&) { return QStringLiteral("hint-search"); },
            [](const Core::Effect::SelectHintSearchResult&) { return QStringLiteral("hint-search-select"); },
            [](const Core::Effect::SelectHintRow&) { return QStringLiteral("hint-select"); },
            [](const Core::Effect::ScheduleHintWindow&) { return QStringLiteral("hint-ready-timer"); },
            [](const Core::Effect::ScheduleReadyIndicator&) { return QStringLiteral("ready-timer"); },
            [](const Core::Effect::ScheduleTapLeaderTimeout&) { return QStringLiteral("idle-timer"); },
            [](const Core::Effect::ScheduleSingleModifierTapConfirmation&) {
              return QStringLiteral("tap-confirm-timer");
            },
            [](const Core::Effect::ShowNewKeyBinding&) { return QStringLiteral("show-new-binding"); },
            [](const Core::Effect::HideHintWindow&) { return QStringLiteral("hint-hide"); },
            [](const Core::Effect::EnableEventTap&) { return QStringLiteral("enable-tap"); },
        },
        effect.value);
  }
  return names.join(QStringLiteral(", "));
}

// Formats one entry. The lambdas write into the line by reference, and each has to set the body; a
// forgotten tone would silently stay neutral.
RenderedLine renderedLine(const InputActivityRecorder::Entry& entry, const std::optional<QDateTime>& previousDate) {
  RenderedLine line;
  line.time = timeText(entry.date);
  line.delta = deltaText(entry.date, previousDate);
  std::visit(Overloaded{
                 [&](const InputActivityRecorder::InputDetails& d) {
                   line.body = inputBody(d);
                   // Picks the overload for input details, which looks at the self-generated flag
                   // before the decision. Timer decisions have no such flag and use the decision's
                   // tone directly.
                   line.tone = tone(d);
                 },
                 [&](const InputActivityRecorder::EngineDecision& d) {
                   // Only the state after the decision is available here, so there is no arrow. "⏱
                   // timer" has 7 characters and gets 12 spaces, which puts the bracket under
                   // those of the input lines.
                   line.body = padded(QStringLiteral("⏱ timer"), 19) + QStringLiteral("⟨") + text(d.stateAfter) +
                               QStringLiteral("⟩ ") + text(d.trace);
                   line.tone = tone(d.trace);
                 },
                 [&](const InputActivityRecorder::AppActivation& a) {
                   line.body = padded(QStringLiteral("⇄ app"), 19) + a.localizedName +
                               (a.bundleIdentifier ? QStringLiteral(" (") + *a.bundleIdentifier + QStringLiteral(")")
                                                   : QString()) +
                               QStringLiteral(" became frontmost");
                   line.tone = Tone::application;
                 },
                 [&](const InputActivityRecorder::ActionExecuted& a) {
                   line.body = padded(QStringLiteral("▶ action"), 19) + a.description;
                   // The trigger keys are shown only together with a leader; without one the line
                   // ends after the description.
                   if (a.leaderKey) {
                     line.body += QStringLiteral(" — ") + L(*a.leaderKey);
                     if (!a.triggerKeys.empty()) line.body += QLatin1Char(' ') + K(a.triggerKeys);
                   }
                   line.tone = Tone::action;
                 },
                 [&](const InputActivityRecorder::Note& n) {
                   // U+FE0E asks for the plain text form of the symbol instead of an emoji. Notes
                   // are free text and are not padded to the state column.
                   line.body = QStringLiteral("\u2139\uFE0E ") + n.text;
                   line.tone = Tone::neutral;
                 },
             },
             entry.kind);
  return line;
}

// Builds the full text for copying, with no line feed at the end. An empty header adds no blank
// line, and the legend is written even when there are no entries.
QString plainText(const std::vector<InputActivityRecorder::Entry>& entries, const QString& header) {
  QStringList lines;
  if (!header.isEmpty()) lines << header;
  lines << QStringLiteral("legend: ↓ key down · ↑ key up · ◆ modifier change · ● mouse down · ○ mouse up · ⏱ scheduled timer");
  // The eight leading spaces match the length of "legend: ", so the second row lines up with the
  // first.
  lines << QStringLiteral("        (self) self-generated/replayed event · (repeat) auto-repeat · ⟨state before → after⟩ · ⇒ applied effects");
  std::optional<QDateTime> previous;
  // Entries are expected oldest first; in the reverse order the negative gaps would all show as
  // +0.000. The previous date may move on only after the line is rendered, or each entry would be
  // measured against itself.
  for (const auto& entry : entries) {
    lines << renderedLine(entry, previous).displayText();
    previous = entry.date;
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace InputActivityLogFormatter
