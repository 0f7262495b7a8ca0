#include <gtest/gtest.h>

#include <deque>

#include "actions/InsertTextExecutor.h"
#include "platform/ClipboardCapture.h"
#include "platform/sim/SimPasteboard.h"

using actions::InsertTextExecutor;
using Info = Action::Kind::InsertTextInfo;
using Snapshot = InsertTextExecutor::PasteboardSnapshot;

namespace {

TEST(InsertTextParse, MarkersAndCharacters) {
  struct Case {
    QString text;
    QString inserted;
    int offset;
  };
  const Case cases[] = {
      {"a{{cursor}}b", "ab", 1},
      {"a{{cursor}}b{{cursor}}c", "abc", 2},
      {"abc{{cursor}}", "abc", 0},
      {"abc", "abc", 0},
      // One user-perceived character each: a combining accent, a family emoji.
      {QString::fromUtf8("x{{cursor}}e\u0301"), QString::fromUtf8("xe\u0301"), 1},
      {QString::fromUtf8("{{cursor}}\U0001F468\u200D\U0001F469\u200D\U0001F467"),
       QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsertTextExecutor::parse(c.text), (InsertTextExecutor::ParsedText{c.inserted, c.offset}))
        << c.text.toStdString();
  }
}

// A runtime that logs every call and holds scheduled blocks until run.
struct Recorder {
  QStringList log;
  bool secure = false;
  int failPostAt = 0;  // 1-based count of posts (typed characters and keystrokes); 0: never
  QString untypable;   // characters the keyboard in use has no way to type
  // Characters typed only once the application confirms it has read the
  // keys before them (each asks once), and whether it does.
  QString afterConfirm;
  bool confirms = true;
  qsizetype typeable = -1;  // how many characters are sure to be typed; -1: all
  int posts = 0;
  bool restoreSucceeds = true;
  bool terminal = false;
  bool primaryTerminal = false;  // pastes the PRIMARY selection with Shift+Insert
  bool hasPrimary = true;        // the app can offer the PRIMARY selection
  // When set, captures answer only when the test runs them.
  bool holdCaptures = false;
  // When set, captures say that a bound left formats out.
  bool incompleteCaptures = false;
  std::deque<std::function<void()>> heldCaptures;
  platform::sim::SimPasteboard pasteboard;
  platform::sim::SimPasteboard primary;
  std::deque<std::function<void()>> scheduled;

  bool post(const QString& what) {
    log << what;
    return ++posts != failPostAt;
  }

  InsertTextExecutor::Runtime runtime() {
    InsertTextExecutor::Runtime r;
    r.isSecureInputEnabled = [this] { return secure; };
    r.capturePasteboard = [this](std::function<void(Snapshot)> done) {
      log << "capture";
      auto answer = [this, done = std::move(done)] {
        Snapshot snapshot = InsertTextExecutor::capturePasteboard(pasteboard);
        snapshot.complete = !incompleteCaptures;
        done(std::move(snapshot));
      };
      if (holdCaptures) {
        heldCaptures.push_back(std::move(answer));
      } else {
        answer();
      }
    };
    r.replacePasteboardString = [this](const QString& text) {
      log << "replace:" + text;
      pasteboard.clearContents();
      pasteboard.setString(text);
    };
    r.restorePasteboard = [this](const Snapshot& snapshot) {
      log << "restore";
      return InsertTextExecutor::restorePasteboard(snapshot, pasteboard) && restoreSucceeds;
    };
    r.isPasteStillOnPasteboard = [this] { return pasteboard.holdsLastWrite(); };
    r.reportPasteboardRestoreFailure = [this] { log << "restoreFailure"; };
    r.reportKeystrokePostFailure = [this] { log << "postFailure"; };
    r.activateFrontmostApplication = [this] { log << "activate"; };
    r.isTerminalInFront = [this] { return terminal; };
    r.pastesPrimaryInFront = [this] { return primaryTerminal; };
    if (hasPrimary) {
      r.capturePrimary = [this](std::function<void(Snapshot)> done) {
        log << "capturePrimary";
        done(InsertTextExecutor::capturePasteboard(primary));
      };
      r.replacePrimaryString = [this](const QString& text) {
        log << "replacePrimary:" + text;
        primary.clearContents();
        primary.setString(text);
      };
      r.restorePrimary = [this](const Snapshot& snapshot) {
        log << "restorePrimary";
        return InsertTextExecutor::restorePasteboard(snapshot, primary);
      };
      r.isPasteStillOnPrimary = [this] { return primary.holdsLastWrite(); };
    }
    r.postMarkedKeystroke = [this](const Keystroke& k) {
      if (k.mainKeyCode == 9 && k.cmd) return post(k.shift ? "paste+shift" : "paste");
      if (k.mainKeyCode == InsertTextExecutor::kInsertKeyCode && k.shift && !k.cmd) return post("shift+insert");
      return post(k.mainKeyCode == 123 ? "left" : "key");
    };
    r.typeCharacter = [this](const QString& c) {
      using Result = platform::KeyTyper::Result;
      if (untypable.contains(c)) return Result::noKey;
      if (afterConfirm.contains(c)) {
        afterConfirm.remove(c);
        return Result::notYet;
      }
      return post("type:" + c) ? Result::typed : Result::postFailed;
    };
    r.typeableLength = [this](const QStringList& characters) {
      return typeable < 0 ? characters.size() : typeable;
    };
    r.whenTyperReady = [this](std::function<void(bool)> block) {
      log << "confirm";
      scheduled.push_back([this, block = std::move(block)] { block(confirms); });
    };
    r.scheduleAfterPaste = [this](double seconds, std::function<void()> block) {
      EXPECT_EQ(seconds, 0.08);
      log << "schedule";
      scheduled.push_back(std::move(block));
    };
    r.continueSoon = [this](std::function<void()> block) {
      log << "turn";
      scheduled.push_back(std::move(block));
    };
    r.presentAlert = [this](const QString& title, const QString& message) { log << title + "|" + message; };
    return r;
  }
  void runScheduled() {
    while (!scheduled.empty()) {
      auto block = std::move(scheduled.front());
      scheduled.pop_front();
      block();
    }
  }
};

TEST(InsertTextTyping, TypesEachCharacterThenMovesTheCursor) {
  struct Case {
    const char* name;
    QString text;
    int failPostAt;
    QStringList log;
    QString untypable = {};
  };
  const QString noKey = "Insert Text Failed|Typing mode cannot input \"é\". Use Pasting mode for that text.";
  const QString layoutLacksIt = "Insert Text Failed|Typing mode cannot input \"`\". Use Pasting mode for that text.";
  const Case cases[] = {
      {"cursor inside", "aB{{cursor}}c", 0, {"type:a", "type:B", "type:c", "left"}},
      {"third character has no key", QString::fromUtf8("ab\u00e9c{{cursor}}d"), 0, {"type:a", "type:b", noKey}},
      {"the keyboard cannot type the third", "ab`c{{cursor}}d", 0, {"type:a", "type:b", layoutLacksIt}, "`"},
      {"posting a character fails", "abc", 2, {"type:a", "type:b", "postFailure"}},
      {"posting an arrow fails", "a{{cursor}}bcd", 6, {"type:a", "type:b", "type:c", "type:d", "left", "left",
                                                         "postFailure"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    recorder.failPostAt = c.failPostAt;
    recorder.untypable = c.untypable;
    InsertTextExecutor executor;
    executor.perform({Info::Mode::typing, c.text}, recorder.runtime());
    EXPECT_EQ(recorder.log, c.log);
    EXPECT_TRUE(recorder.pasteboard.calls().isEmpty());
  }
}

// A character the typer can type only once the application has read the
// keys before it waits for that; one it cannot be sure of in advance stops
// the text before anything is typed.
TEST(InsertTextTyping, WaitsForTheApplicationOrTypesNothing) {
  struct Case {
    const char* name;
    QString text;
    QString afterConfirm;
    bool confirms;
    qsizetype typeable;
    QStringList log;
  };
  const auto failed = [](const char* c) {
    return QString("Insert Text Failed|Typing mode cannot input \"%1\". Use Pasting mode for that text.").arg(c);
  };
  const Case cases[] = {
      {"confirmed", "ab{{cursor}}c", "b", true, -1, {"type:a", "confirm", "type:b", "type:c", "left"}},
      {"not confirmed", "abc", "b", false, -1, {"type:a", "confirm", failed("b")}},
      {"cannot be sure of the third", "abcd", "", true, 2, {failed("c")}},
      // A character without a key comes first: typed up to it, as before.
      {"no key before", QString::fromUtf8("a\u00e9cd"), "", true, 2,
       {"type:a", QString::fromUtf8("Insert Text Failed|Typing mode cannot input \"\u00e9\". Use Pasting mode for that text.")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    recorder.afterConfirm = c.afterConfirm;
    recorder.confirms = c.confirms;
    recorder.typeable = c.typeable;
    InsertTextExecutor executor;
    executor.perform({Info::Mode::typing, c.text}, recorder.runtime());
    recorder.runScheduled();
    EXPECT_EQ(recorder.log, c.log);
    EXPECT_FALSE(executor.isBusy());
  }
}

// A long text is typed a few characters per turn of the main thread; a run
// started meanwhile waits for the rest.
TEST(InsertTextTyping, ALongTextLeavesTheMainThreadBetweenTurns) {
  Recorder recorder;
  InsertTextExecutor executor;
  executor.perform({Info::Mode::typing, "abcdefghij{{cursor}}k"}, recorder.runtime());
  executor.perform({Info::Mode::pasting, "p"}, recorder.runtime());
  QStringList firstTurn;
  for (const char* c : {"a", "b", "c", "d", "e", "f", "g", "h"}) firstTurn << QString("type:") + c;
  EXPECT_EQ(recorder.log, firstTurn + QStringList{"turn"});
  EXPECT_TRUE(executor.isBusy());
  recorder.log.clear();
  recorder.runScheduled();
  EXPECT_EQ(recorder.log, QStringList({"type:i", "type:j", "type:k", "left", "capture", "activate", "replace:p", "paste",
                                       "schedule", "restore"}));
  EXPECT_FALSE(executor.isBusy());
}

TEST(InsertTextPasting, PastesThenMovesTheCursorAndRestoresTheClipboard) {
  Recorder recorder;
  recorder.pasteboard.setData("text/html", "<b>mine</b>");
  recorder.pasteboard.setString("mine");
  const Snapshot before = InsertTextExecutor::capturePasteboard(recorder.pasteboard);
  InsertTextExecutor executor;
  executor.perform({Info::Mode::pasting, "hello{{cursor}} world"}, recorder.runtime());
  EXPECT_EQ(recorder.log, QStringList({"capture", "activate", "replace:hello world", "paste", "schedule"}));
  // Until the target has fetched the text, the clipboard holds it.
  EXPECT_EQ(recorder.pasteboard.string(), "hello world");
  EXPECT_TRUE(executor.isBusy());
  recorder.log.clear();
  recorder.runScheduled();
  EXPECT_EQ(recorder.log, QStringList({"left", "left", "left", "left", "left", "left", "restore"}));
  EXPECT_EQ(InsertTextExecutor::capturePasteboard(recorder.pasteboard), before);
  EXPECT_FALSE(executor.isBusy());
}

TEST(InsertTextPasting, FailedPostsStillRestoreAndAFailedRestoreIsReported) {
  Recorder recorder;
  recorder.failPostAt = 1;  // the paste shortcut
  recorder.restoreSucceeds = false;
  InsertTextExecutor executor;
  executor.perform({Info::Mode::pasting, "x{{cursor}}y"}, recorder.runtime());
  recorder.runScheduled();
  EXPECT_EQ(recorder.log, QStringList({"capture", "activate", "replace:xy", "paste", "postFailure", "schedule",
                                       "left", "restore", "restoreFailure"}));
}

// A capture cut short by its bound (a picture too large or too slow to read):
// what it read comes back, and the clipboard's loss is reported, never passed
// over as a success.
TEST(InsertTextPasting, AnIncompleteCaptureIsRestoredAndReportedAsAFailedRestore) {
  Recorder recorder;
  recorder.pasteboard.setString("earlier text");
  recorder.incompleteCaptures = true;
  InsertTextExecutor executor;
  executor.perform({Info::Mode::pasting, "pasted"}, recorder.runtime());
  recorder.runScheduled();
  EXPECT_EQ(recorder.log, QStringList({"capture", "activate", "replace:pasted", "paste", "schedule", "restore",
                                       "restoreFailure"}));
  EXPECT_EQ(recorder.pasteboard.string(), "earlier text");

  platform::ClipboardContents cut;
  cut.formats = {{"text/plain", QByteArray("earlier text")}};
  cut.complete = false;
  EXPECT_FALSE(InsertTextExecutor::snapshot(cut).complete);
  EXPECT_TRUE(InsertTextExecutor::snapshot({}).complete);
}

TEST(InsertTextPasting, TheCaptureAnswersLaterAndNothingHappensUntilItDoes) {
  Recorder recorder;
  recorder.holdCaptures = true;
  recorder.pasteboard.setString("mine");
  InsertTextExecutor executor;
  executor.perform({Info::Mode::pasting, "first"}, recorder.runtime());
  executor.perform({Info::Mode::typing, "t"}, recorder.runtime());
  // While the user's clipboard is being read, nothing is pasted or typed.
  EXPECT_EQ(recorder.log, QStringList{"capture"});
  EXPECT_EQ(recorder.pasteboard.string(), "mine");
  EXPECT_TRUE(executor.isBusy());
  ASSERT_EQ(recorder.heldCaptures.size(), 1u);
  recorder.heldCaptures.front()();
  recorder.runScheduled();
  EXPECT_EQ(recorder.log, QStringList({"capture", "activate", "replace:first", "paste", "schedule", "restore", "type:t"}));
  EXPECT_EQ(recorder.pasteboard.string(), "mine");
}

// The user copies something while the paste waits for the target: that copy
// stays, the earlier clipboard does not come back over it.
TEST(InsertTextPasting, ACopyMadeWhileThePasteWaitsStays) {
  Recorder recorder;
  recorder.pasteboard.setString("earlier text");
  InsertTextExecutor executor;
  executor.perform({Info::Mode::pasting, "pasted"}, recorder.runtime());
  recorder.pasteboard.takeForAnotherProgram("copied meanwhile");
  recorder.runScheduled();
  EXPECT_EQ(recorder.log, QStringList({"capture", "activate", "replace:pasted", "paste", "schedule"}));
  EXPECT_EQ(recorder.pasteboard.string(), "copied meanwhile");
  EXPECT_FALSE(executor.isBusy());
}

TEST(InsertTextPasting, TerminalsGetCtrlShiftV) {
  for (const bool terminal : {false, true}) {
    Recorder recorder;
    recorder.terminal = terminal;
    InsertTextExecutor executor;
    executor.perform({Info::Mode::pasting, "x"}, recorder.runtime());
    recorder.runScheduled();
    EXPECT_EQ(recorder.log.value(3), terminal ? "paste+shift" : "paste");
  }
}

// Terminals of the xterm family paste the PRIMARY selection with Shift+Insert:
// the text is offered there too, and the user's selection comes back after,
// unless they selected something else meanwhile. Without a PRIMARY selection
// to offer, an alert says so.
TEST(InsertTextPasting, TerminalsThatPasteTheSelectionGetItAndShiftInsert) {
  Recorder recorder;
  recorder.primaryTerminal = true;
  recorder.pasteboard.setString("earlier copy");
  recorder.primary.setString("earlier selection");
  InsertTextExecutor executor;
  executor.perform({Info::Mode::pasting, "pasted"}, recorder.runtime());
  EXPECT_EQ(recorder.primary.string(), "pasted");
  EXPECT_EQ(recorder.pasteboard.string(), "pasted");
  recorder.runScheduled();
  EXPECT_EQ(recorder.log, QStringList({"capture", "activate", "capturePrimary", "replace:pasted", "replacePrimary:pasted",
                                       "shift+insert", "schedule", "restore", "restorePrimary"}));
  EXPECT_EQ(recorder.primary.string(), "earlier selection");
  EXPECT_EQ(recorder.pasteboard.string(), "earlier copy");

  recorder.log.clear();
  executor.perform({Info::Mode::pasting, "pasted"}, recorder.runtime());
  recorder.primary.takeForAnotherProgram("selected meanwhile");
  recorder.runScheduled();
  EXPECT_EQ(recorder.primary.string(), "selected meanwhile");
  EXPECT_FALSE(recorder.log.contains("restorePrimary"));

  Recorder without;
  without.primaryTerminal = true;
  without.hasPrimary = false;
  executor.perform({Info::Mode::pasting, "pasted"}, without.runtime());
  without.runScheduled();
  EXPECT_EQ(without.log, QStringList({"capture", "activate",
                                      "Insert Text Failed|The application in front pastes only the text last selected. "
                                      "Use Typing mode for it."}));
  EXPECT_FALSE(executor.isBusy());
}

TEST(InsertText, SecureInputBlocksBothModesWithoutTouchingAnything) {
  for (const auto mode : {Info::Mode::typing, Info::Mode::pasting}) {
    Recorder recorder;
    recorder.secure = true;
    InsertTextExecutor executor;
    executor.perform({mode, "abc"}, recorder.runtime());
    EXPECT_EQ(recorder.log, QStringList({"Insert Text Blocked|Another program holds the keyboard, usually a password "
                                         "prompt or a screen locker. Orvane stopped the insertion."}));
    EXPECT_TRUE(recorder.pasteboard.calls().isEmpty());
    EXPECT_TRUE(recorder.scheduled.empty());
  }
}

TEST(InsertText, OverlappingRunsWaitSoTheUsersClipboardComesBack) {
  Recorder recorder;
  recorder.pasteboard.setData("image/png", QByteArray("\x89PNG\r\n", 6));
  const Snapshot before = InsertTextExecutor::capturePasteboard(recorder.pasteboard);
  InsertTextExecutor executor;
  executor.perform({Info::Mode::pasting, "first"}, recorder.runtime());
  executor.perform({Info::Mode::pasting, "second"}, recorder.runtime());
  executor.perform({Info::Mode::typing, "t"}, recorder.runtime());
  // The second paste has not captured the first one's text.
  EXPECT_EQ(recorder.log.count("capture"), 1);
  recorder.runScheduled();
  EXPECT_EQ(recorder.log, QStringList({"capture", "activate", "replace:first", "paste", "schedule", "restore",
                                       "capture", "activate", "replace:second", "paste", "schedule", "restore",
                                       "type:t"}));
  EXPECT_EQ(InsertTextExecutor::capturePasteboard(recorder.pasteboard), before);
}

TEST(InsertTextClipboard, SnapshotsComeBackEqual) {
  platform::sim::SimPasteboard pasteboard;
  pasteboard.setData("text/html", "<i>x</i>");
  pasteboard.setData("image/png", QByteArray(300, '\0'));
  pasteboard.setString("x");
  const Snapshot full = InsertTextExecutor::capturePasteboard(pasteboard);
  ASSERT_EQ(full.items.size(), 1u);
  EXPECT_EQ(full.items[0].representations.keys(), QStringList({"image/png", "text/html", "text/plain"}));
  pasteboard.clearContents();
  pasteboard.setString("other");
  EXPECT_TRUE(InsertTextExecutor::restorePasteboard(full, pasteboard));
  EXPECT_EQ(InsertTextExecutor::capturePasteboard(pasteboard), full);

  // The selection protocol's targets and the toolkit's own conversions are not data.
  platform::sim::SimPasteboard offered;
  for (const char* type : {"TARGETS", "MULTIPLE", "TIMESTAMP", "application/x-qt-image", "text/html"}) {
    offered.setData(type, "x");
  }
  const Snapshot kept = InsertTextExecutor::capturePasteboard(offered);
  ASSERT_EQ(kept.items.size(), 1u);
  EXPECT_EQ(kept.items[0].representations.keys(), QStringList{"text/html"});

  // A capture read from the desktop: its text is also the fallback string.
  platform::ClipboardContents contents;
  contents.formats = {{"text/plain", QByteArray("caf\xc3\xa9")}, {"image/png", QByteArray("png")}};
  const Snapshot read = InsertTextExecutor::snapshot(contents);
  ASSERT_EQ(read.items.size(), 1u);
  EXPECT_EQ(read.items[0].representations, contents.formats);
  EXPECT_EQ(read.fallbackString, QString::fromUtf8("caf\u00e9"));
  EXPECT_EQ(InsertTextExecutor::snapshot({}), Snapshot{});

  // An empty clipboard comes back empty, and that counts as success.
  platform::sim::SimPasteboard empty;
  const Snapshot nothing = InsertTextExecutor::capturePasteboard(empty);
  empty.setString("pasted");
  EXPECT_TRUE(InsertTextExecutor::restorePasteboard(nothing, empty));
  EXPECT_TRUE(empty.types().isEmpty());
}

}  // namespace
