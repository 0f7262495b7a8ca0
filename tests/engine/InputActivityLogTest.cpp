/*
 * Checks how input activity is recorded and how it is turned into text. The recorder part covers
 * the size limit, the ids and the revision counter. The formatter part builds snapshots, traces,
 * effects and entries by hand and compares them with exact strings, from single pieces up to whole
 * lines and the full export. Because the strings are exact, a change of wording, symbol or spacing
 * in the formatter has to be matched here.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/Clock.h"
#include "engine/InputActivityLogFormatter.h"
#include "engine/InputActivityRecorder.h"
#include "platform/sim/SimPlatform.h"

namespace fmt = InputActivityLogFormatter;
using Core = KeyEventEngineCore;
using Trace = Core::DecisionTrace;
using Snap = Core::DebugStateSnapshot;
using Details = InputActivityRecorder::InputDetails;

namespace {

// Key code 49 is printed as Space in the expected texts below.
const LeaderKey kSpace = LeaderKey::hold(49, true);

// Turns seconds into whole milliseconds in UTC, so 100.125 becomes 100125 ms. The formatter works
// out a line's delta from these times.
InputActivityRecorder::Entry entry(qint64 id, double seconds, InputActivityRecorder::EntryKind kind) {
  return {id, QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000), Qt::UTC), std::move(kind)};
}

}  // namespace

TEST(InputActivityRecorder, KeepsTheNewest1000AndCountsRevisions) {
  InputActivityRecorder recorder(std::make_shared<common::ManualClock>());
  // A note made while recording is off uses up neither a revision nor an id, so the loop below
  // starts at id 1.
  recorder.recordNote("ignored while off");
  EXPECT_EQ(recorder.currentRevision(), 0);
  EXPECT_TRUE(recorder.entries().empty());
  recorder.setEnabled(true);
  // One more than the limit: ids 1 to 1001 are given out, id 1 is dropped, and 2 to 1001 remain.
  for (int i = 0; i < 1001; ++i) recorder.recordNote(QString::number(i));
  const auto entries = recorder.entries();
  ASSERT_EQ(entries.size(), 1000u);
  EXPECT_EQ(entries.front().id, 2);
  EXPECT_EQ(entries.back().id, 1001);
  EXPECT_EQ(recorder.droppedEntryCount(), 1);
  EXPECT_EQ(recorder.currentRevision(), 1001);

  // Clearing resets the dropped count but raises the revision, from 1001 to 1002, so a reader that
  // compares revisions notices that the list changed.
  recorder.clear();
  EXPECT_TRUE(recorder.entries().empty());
  EXPECT_EQ(recorder.droppedEntryCount(), 0);
  EXPECT_EQ(recorder.currentRevision(), 1002);
  recorder.clear();  // clearing an empty list still counts
  EXPECT_EQ(recorder.currentRevision(), 1003);
  recorder.setEnabled(false);
  recorder.recordAppActivation("Editor", std::nullopt);
  recorder.setEnabled(true);
  // The app activation above came while recording was off and took no id, so this entry follows
  // note 1001 with id 1002. The revision had already reached 1003, so the two counters are
  // separate.
  recorder.recordActionExecuted("Open URL", std::nullopt, {});
  ASSERT_EQ(recorder.entries().size(), 1u);
  EXPECT_EQ(recorder.entries().front().id, 1002);  // ids never repeat
}

TEST(InputActivityLogFormatter, StateTexts) {
  EXPECT_EQ(fmt::text(Snap{Snap::Idle{}}), "idle");
  EXPECT_EQ(fmt::text(Snap{Snap::NormalTypingReplay{}}), "typing-replay");
  // Codes 38 and 40 print as J and K, and the true flag adds the "✓ran" mark. With no keys and a
  // false flag, as in the next check, just the leader is left.
  EXPECT_EQ(fmt::text(Snap{Snap::LeaderActive{kSpace, {38, 40}, true}}), "leader(Space J·K ✓ran)");
  EXPECT_EQ(fmt::text(Snap{Snap::LeaderActive{kSpace, {}, false}}), "leader(Space)");
  EXPECT_EQ(fmt::text(Snap{Snap::HintSearch{kSpace, {}, "", std::nullopt}}), "hint-search(Space)");
  // The selection is stored from 0 but shown from 1, so index 0 prints as #1. An empty query and a
  // missing selection are left out, as the line above shows.
  EXPECT_EQ(fmt::text(Snap{Snap::HintSearch{kSpace, {38}, "ma", 0}}), "hint-search(Space J ?ma #1)");
}

TEST(InputActivityLogFormatter, TraceTextsAndTones) {
  // The tone can depend on a trace's flag and not just on its kind: HoldLeaderReleased is typing
  // when the flag is true and dimmed when it is false.
  struct Case {
    Trace trace;
    const char* text;
    fmt::Tone tone;
  } cases[] = {
      {Trace::HintSearchSelectionChanged{kSpace, 0}, "hint search under leader Space selected result 1", fmt::Tone::leader},
      {Trace::HintSearchSelectionChanged{kSpace, std::nullopt}, "hint search under leader Space selected result none",
       fmt::Tone::leader},
      {Trace::HoldLeaderReleased{kSpace, true}, "Space released within activation delay — typed Space instead of leading",
       fmt::Tone::typing},
      {Trace::HoldLeaderReleased{kSpace, false}, "Space released — leader ended", fmt::Tone::dimmed},
      {Trace::TreatedAsNormalTyping{kSpace, 0.1, 0.2, false},
       "NOT a trigger: pressed 0.100s after Space down < 0.200s activation delay — treated as typing, replaying "
       "immediately",
       fmt::Tone::typing},
      {Trace::UnmappedTrigger{kSpace, {38, 0}, true}, "unmapped trigger J·A — suppressed, leader Space stays active",
       fmt::Tone::alert},
      {Trace::SuppressedDanglingHeldKey{38}, "suppressed dangling J — its key down was consumed by leader handling",
       fmt::Tone::dimmed},
      {Trace::LeaderCancelledByMouse{kSpace, true},
       "leader Space cancelled by mouse click — buffered Space replayed as typing", fmt::Tone::alert},
      {Trace::PassedThrough{}, "passed through, no Orvane involvement", fmt::Tone::neutral},
      {Trace::TapDisabledBySystem{false}, "the X server interrupted the keyboard grab — grab restored", fmt::Tone::alert},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt::text(c.trace), QString::fromUtf8(c.text));
    EXPECT_EQ(fmt::tone(c.trace), c.tone) << c.text;
  }
}

TEST(InputActivityLogFormatter, EffectListsNameEachEffect) {
  EXPECT_EQ(fmt::text(Core::Effects{}), "no effects");
  // A replay is shown by how many events it holds, here three, not by their ids.
  EXPECT_EQ(fmt::text(Core::Effects{Core::Effect::Pass{1}, Core::Effect::Replay{{2, 3, 4}}}), "pass, replay(3)");
  // The timer's id and delay are not printed, just the name of the effect.
  EXPECT_EQ(fmt::text(Core::Effects{Core::Effect::ScheduleHintWindow{1, 0.2}, Core::Effect::EnableEventTap{}}),
            "hint-ready-timer, enable-tap");
}

TEST(InputActivityLogFormatter, LinesAlignInColumns) {
  // Key code 38 with modifier 0x100 prints as Ctrl+J. The first flag is auto-repeat and the second
  // self-generated. The time 10.1234 is cut to three decimals, t10.123.
  Details down{InputActivityRecorder::EventKind::keyDown, 38, 0x100, false, true, 10.1234,
               Snap{Snap::Idle{}}, Snap{Snap::Idle{}}, Trace{Trace::PassedThrough{}}, {Core::Effect::Pass{1}}};
  const auto first = fmt::renderedLine(entry(1, 100.0, down), std::nullopt);
  // With no earlier entry the delta is seven blanks, as wide as "+0.125 ", so that the bodies stay
  // aligned.
  EXPECT_EQ(first.delta, "       ");
  EXPECT_EQ(first.body, "↓ Ctrl+J (self)    ⟨idle⟩ passed through, no Orvane involvement ⇒ pass [kc38 t10.123]");
  EXPECT_EQ(first.tone, fmt::Tone::dimmed);  // self-generated, whatever the trace

  Details changed = down;
  changed.isSelfGenerated = false;
  changed.carbonModifiersCode = 0;
  changed.keyCode = 49;
  changed.isAutoRepeat = true;
  // With no trace the line goes straight from the state to the effects, and its tone is neutral.
  changed.trace.reset();
  // When the state differs before and after, both are shown with an arrow; when they are equal, as
  // in the first line, the state is shown once.
  changed.stateAfter = Snap{Snap::LeaderActive{kSpace, {}, false}};
  const auto second = fmt::renderedLine(entry(2, 100.125, changed), QDateTime::fromMSecsSinceEpoch(100000, Qt::UTC));
  EXPECT_EQ(second.delta, "+0.125 ");
  EXPECT_EQ(second.body, "↓ Space (repeat)   ⟨idle → leader(Space)⟩ ⇒ pass [kc49 t10.123]");
  EXPECT_EQ(second.tone, fmt::Tone::neutral);

  // Clock set back, and a long gap.
  EXPECT_EQ(fmt::renderedLine(entry(3, 90, InputActivityRecorder::Note{"x"}),
                              QDateTime::fromMSecsSinceEpoch(100000, Qt::UTC))
                .delta,
            "+0.000 ");
  // A gap of 400 seconds is capped at +99.999, which still fits the seven-character column. An
  // entry older than the one before it, as above, shows zero instead of a negative delta.
  EXPECT_EQ(fmt::renderedLine(entry(3, 500, InputActivityRecorder::Note{"x"}),
                              QDateTime::fromMSecsSinceEpoch(100000, Qt::UTC))
                .delta,
            "+99.999");

  EXPECT_EQ(fmt::renderedLine(entry(4, 1, InputActivityRecorder::ActionExecuted{"Open URL", std::nullopt, {}}),
                              std::nullopt)
                .body,
            "▶ action           Open URL");
  // The leader and keys are appended only when there is a leader; the entry above has none and
  // ends after the action's name.
  EXPECT_EQ(fmt::renderedLine(entry(4, 1, InputActivityRecorder::ActionExecuted{"Open URL", kSpace, {38, 40}}),
                              std::nullopt)
                .body,
            "▶ action           Open URL — Space J·K");
  EXPECT_EQ(fmt::renderedLine(entry(5, 1, InputActivityRecorder::AppActivation{"Editor", "org.editor"}), std::nullopt)
                .body,
            "⇄ app              Editor (org.editor) became frontmost");
  // A note has no padded key column: its text follows the symbol directly. U+FE0E asks for the
  // symbol to be drawn as text, not as an emoji.
  EXPECT_EQ(fmt::renderedLine(entry(6, 1, InputActivityRecorder::Note{"hello"}), std::nullopt).body,
            QString::fromUtf8("\u2139\uFE0E hello"));
  // A decision made by a timer carries a single state, so no arrow appears.
  EXPECT_EQ(fmt::renderedLine(entry(7, 1, InputActivityRecorder::EngineDecision{Trace::TapLeaderIdleTimedOut{kSpace},
                                                                                 Snap{Snap::Idle{}}}),
                              std::nullopt)
                .body,
            "⏱ timer            ⟨idle⟩ leader Space timed out after inactivity");
}

TEST(InputActivityLogFormatter, PlainTextHasHeaderLegendAndLines) {
  const QString legend =
      "legend: ↓ key down · ↑ key up · ◆ modifier change · ● mouse down · ○ mouse up · ⏱ scheduled timer\n"
      "        (self) self-generated/replayed event · (repeat) auto-repeat · ⟨state before → after⟩ · ⇒ applied effects";
  // With no entries and an empty header just the legend is left, with no blank line before it or
  // line break after it.
  EXPECT_EQ(fmt::plainText({}, ""), legend);
  const auto text = fmt::plainText({entry(1, 100, InputActivityRecorder::Note{"a"}),
                                    entry(2, 101.5, InputActivityRecorder::Note{"b"})},
                                   "Header\nline 2");
  const QStringList lines = text.split('\n');
  // Two header lines, two legend lines and two entries, so the entries are at index 4 and 5.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], "Header");
  EXPECT_TRUE(lines[4].contains("         ") && lines[4].endsWith("a"));
  // Each delta is taken from the entry before it: 101.5 - 100 gives +1.500, while the first entry
  // has a blank one.
  EXPECT_TRUE(lines[5].contains(" +1.500   ")) << lines[5].toStdString();
  EXPECT_FALSE(text.endsWith('\n'));
}

TEST(InputActivityLogFormatter, KeyColumnIsPaddedToEighteenButNeverCut) {
  Details details{InputActivityRecorder::EventKind::keyDown, 49, 0, false, false, 1.0,
                  Snap{Snap::Idle{}}, Snap{Snap::Idle{}}, std::nullopt, {}};
  details.isAutoRepeat = true;
  details.isSelfGenerated = true;
  // These four bits print as Ctrl, Alt, Shift and Super, in that order, which makes the label
  // longer than the column. It is kept whole and followed by a single space.
  details.carbonModifiersCode = 0x100 | 0x200 | 0x800 | 0x1000;
  const QString body = fmt::renderedLine(entry(1, 1, details), std::nullopt).body;
  EXPECT_TRUE(body.startsWith("↓ Ctrl+Alt+Shift+Super+Space (repeat) (self) ⟨idle⟩ ⇒ no effects")) << body.toStdString();
  details.isAutoRepeat = false;
  details.isSelfGenerated = false;
  details.carbonModifiersCode = 0;
  details.eventKind = InputActivityRecorder::EventKind::tapDisabled;
  // A lost grab names no key even though the key code is still 49. The symbol, a space and
  // "keyboard grab" take 15 characters, so three blanks pad them to 18 and one more separates the
  // state.
  EXPECT_TRUE(fmt::renderedLine(entry(1, 1, details), std::nullopt).body.startsWith("✕ keyboard grab    ⟨idle⟩"));
}
