/*
 * Inserts texts one run at a time, either as posted keystrokes or through the clipboard. perform
 * queues a run, and runNext starts queued runs as long as none is busy. A typing run goes through
 * typeFrom in short turns; a pasting run captures the clipboard, replaces it, posts the paste
 * shortcut and restores the old contents later. A run that set busy in the shared State has to
 * clear it and call runNext when it ends, or the runs behind it stay queued. Callbacks hold the
 * State by shared pointer and the Runtime by copy, because they can run after the function that
 * made them has returned.
 */
#include "actions/InsertTextExecutor.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "actions/ActionsTranslation.h"
#include "platform/ClipboardCapture.h"
#include "platform/Pasteboard.h"

namespace actions {

namespace {

// The format that snapshot reads the fallback string from and that restorePasteboard writes as
// text rather than as raw data.
const QString kPlainText = QStringLiteral("text/plain");

// Splits the text into user-perceived characters, so a letter followed by a combining accent is
// one entry although it is two code units.
QStringList graphemes(const QString& text) {
  QStringList characters;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = finder.toNextBoundary();
    // The finder answers -1 when it has no further boundary. Taking the rest of the text as one
    // entry then keeps start moving forward, so the loop ends.
    if (end <= start) end = text.size();
    characters << text.mid(start, end - start);
    start = end;
  }
  return characters;
}

}  // namespace

// The queue keeps its own copies of the text and the Runtime, so the caller's may go away while a
// run waits.
struct InsertTextExecutor::State {
  bool busy = false;
  std::deque<std::pair<InsertTextInfo, Runtime>> queue;
};

InsertTextExecutor::InsertTextExecutor() : m_state(std::make_shared<State>()) {}

bool InsertTextExecutor::isBusy() const { return m_state->busy; }

// Only the first marker sets the cursor, yet all of them are removed. For
// "ab{{cursor}}cd{{cursor}}e" the tail after the first marker becomes "cde", so the result is
// "abcde" with offset 3. Without a marker the text is returned unchanged with offset 0, which
// leaves the cursor at the end.
InsertTextExecutor::ParsedText InsertTextExecutor::parse(const QString& text) {
  const QString marker = InsertTextInfo::cursorPlaceholder();
  const qsizetype first = text.indexOf(marker);
  if (first < 0) return {text, 0};
  QString tail = text.mid(first + marker.size());
  tail.remove(marker);
  QString inserted = text;
  inserted.remove(marker);
  return {inserted, int(graphemes(tail).size())};
}

void InsertTextExecutor::perform(const InsertTextInfo& info, const Runtime& runtime) {
  m_state->queue.emplace_back(info, runtime);
  if (!m_state->busy) runNext(m_state);
}

// A loop, because a run can end before run returns (blocked, or a short text typed in one turn)
// and the next must then start. A run still waiting for a callback leaves busy set, which stops
// the loop until that run ends.
void InsertTextExecutor::runNext(const std::shared_ptr<State>& state) {
  while (!state->busy && !state->queue.empty()) {
    // Moved into locals before the pop destroys the entry. run receives references to these
    // locals, so whatever goes on later has to copy them.
    auto [info, runtime] = std::move(state->queue.front());
    state->queue.pop_front();
    run(state, info, runtime);
  }
}

void InsertTextExecutor::run(const std::shared_ptr<State>& state, const InsertTextInfo& info,
                             const Runtime& runtime) {
  // Checked when the run starts, not when it was queued: a password field may
  // have taken focus meanwhile.
  if (runtime.isSecureInputEnabled()) {
    runtime.presentAlert(tr("Insert Text Blocked"),
                         tr("Another program holds the keyboard, usually a password prompt or a screen "
                            "locker. Orvane stopped the insertion."));
    // busy has not been set yet, so the loop in runNext goes straight on to the next queued run.
    return;
  }
  switch (info.mode) {
    case InsertTextInfo::Mode::typing: return insertTextByTyping(state, info, runtime);
    case InsertTextInfo::Mode::pasting: return insertTextByPasting(state, info, runtime);
  }
}

// Stops at the first arrow that cannot be posted, so a failure is reported once and not once per
// remaining arrow. A count of 0 posts nothing and succeeds.
bool InsertTextExecutor::pressLeftArrows(int count, const Runtime& runtime) {
  Keystroke left;
  left.mainKeyCode = kLeftArrowKeyCode;
  for (int i = 0; i < count; ++i) {
    if (!runtime.postMarkedKeystroke(left)) {
      runtime.reportKeystrokePostFailure();
      return false;
    }
  }
  return true;
}

// May be called from inside the loop of runNext. The inner call then takes the waiting runs, and
// the outer loop finds the queue empty or a run busy.
void InsertTextExecutor::finish(const std::shared_ptr<State>& state) {
  state->busy = false;
  runNext(state);
}

void InsertTextExecutor::insertTextByTyping(const std::shared_ptr<State>& state, const InsertTextInfo& info,
                                            const Runtime& runtime) {
  const ParsedText parsed = parse(info.text);
  state->busy = true;
  auto characters = std::make_shared<const QStringList>(graphemes(parsed.insertedText));
  // A character typing cannot be sure of, before any character without a key
  // (which stops the typing there): nothing is typed.
  if (runtime.typeableLength) {
    // Suppose the character at index 5 has no keystroke. If only 3 characters are sure, the one at
    // index 3 is named in the alert and nothing is typed. If 5 or more are sure, typing starts and
    // typeFrom stops at index 5 with its own alert.
    const qsizetype typeable = runtime.typeableLength(*characters);
    const auto noKeystroke = std::find_if(characters->begin(), characters->end(), [](const QString& character) {
      return !InsertTextInfo::typingKeyStroke(character);
    });
    if (typeable < std::distance(characters->begin(), noKeystroke)) {
      runtime.presentAlert(tr("Insert Text Failed"), tr("Typing mode cannot input \"%1\". Use Pasting mode for that text.")
                                                         .arg(characters->at(typeable)));
      // willType has not been called at this point, so no didType is owed.
      return finish(state);
    }
  }
  // From here on, each way the run can end in typeFrom passes through textEnded, which pairs this
  // call with didType.
  if (runtime.willType) runtime.willType(*characters);
  typeFrom(state, std::move(characters), 0, parsed.cursorOffsetFromEnd, runtime);
}

// Types up to kCharactersPerTurn characters starting at next, then hands the rest to a later turn.
// With 8 per turn, 20 characters go out as 0 to 7, 8 to 15 and 16 to 19. busy stays set between
// turns, so no other run can mix its text in.
void InsertTextExecutor::typeFrom(const std::shared_ptr<State>& state, std::shared_ptr<const QStringList> characters,
                                  qsizetype next, int cursorOffset, const Runtime& runtime) {
  const qsizetype end = std::min(characters->size(), next + kCharactersPerTurn);
  for (qsizetype i = next; i < end; ++i) {
    const QString& character = characters->at(i);
    // Typing mode's own characters first, then what the layout in use can type.
    const auto typed = InsertTextInfo::typingKeyStroke(character) ? runtime.typeCharacter(character)
                                                                  : platform::KeyTyper::Result::noKey;
    // The characters before i are already out, so typing resumes at i itself and not at next,
    // which would type them twice. If the typer cannot go on, the run ends with the alert naming
    // that character.
    if (typed == platform::KeyTyper::Result::notYet && runtime.whenTyperReady) {
      runtime.whenTyperReady([state, characters, i, cursorOffset, runtime](bool ready) {
        if (ready) return typeFrom(state, characters, i, cursorOffset, runtime);
        textEnded(runtime);
        runtime.presentAlert(tr("Insert Text Failed"),
                             tr("Typing mode cannot input \"%1\". Use Pasting mode for that text.").arg(characters->at(i)));
        finish(state);
      });
      return;
    }
    // notYet gets here only when the Runtime offers no whenTyperReady. With nothing to wait for,
    // it counts as a character without a key.
    if (typed == platform::KeyTyper::Result::noKey || typed == platform::KeyTyper::Result::notYet) {
      textEnded(runtime);
      runtime.presentAlert(tr("Insert Text Failed"),
                           tr("Typing mode cannot input \"%1\". Use Pasting mode for that text.").arg(character));
      return finish(state);
    }
    // What was typed before the failure stays in the target, and the cursor is not moved back.
    if (typed == platform::KeyTyper::Result::postFailed) {
      textEnded(runtime);
      runtime.reportKeystrokePostFailure();
      return finish(state);
    }
  }
  if (end < characters->size()) {
    runtime.continueSoon([state, characters, end, cursorOffset, runtime] {
      typeFrom(state, characters, end, cursorOffset, runtime);
    });
    return;
  }
  // The arrows go out before textEnded releases the user's held keys. In the other order those
  // keys would land behind the text and the arrows would count from the wrong place.
  pressLeftArrows(cursorOffset, runtime);
  textEnded(runtime);
  finish(state);
}

// Before any alert: the keys the user typed meanwhile, held behind the text,
// go out now, and the keyboard is theirs again to answer it.
void InsertTextExecutor::textEnded(const Runtime& runtime) {
  if (runtime.didType) runtime.didType();
}

// The two shortcuts differ only in Shift, which terminals need.
Keystroke InsertTextExecutor::pasteKeystroke(bool terminal) {
  Keystroke paste;
  paste.mainKeyCode = kVKeyCode;
  paste.cmd = true;
  paste.shift = terminal;
  return paste;
}

void InsertTextExecutor::insertTextByPasting(const std::shared_ptr<State>& state, const InsertTextInfo& info,
                                             const Runtime& runtime) {
  // Busy from the capture on: a run started meanwhile must not capture this one's text.
  state->busy = true;
  // The answer can come after the locals of runNext are gone, hence the copies of info and runtime
  // in the block.
  runtime.capturePasteboard([state, info, runtime](PasteboardSnapshot snapshot) {
    pasteCaptured(state, info, runtime, std::move(snapshot));
  });
}

Keystroke InsertTextExecutor::primaryPasteKeystroke() {
  Keystroke paste;
  paste.mainKeyCode = kInsertKeyCode;
  paste.shift = true;
  return paste;
}

// Brings the front application forward before asking how it pastes. An empty primary passed on to
// paste means the ordinary clipboard shortcut.
void InsertTextExecutor::pasteCaptured(const std::shared_ptr<State>& state, const InsertTextInfo& info,
                                       const Runtime& runtime, PasteboardSnapshot snapshot) {
  runtime.activateFrontmostApplication();
  if (!runtime.pastesPrimaryInFront || !runtime.pastesPrimaryInFront()) {
    return paste(state, info, runtime, std::move(snapshot), std::nullopt);
  }
  // A terminal that pastes the text last selected gets the text that way,
  // and the user's selection comes back after, as the clipboard does.
  if (!runtime.capturePrimary) {
    // Neither the clipboard nor the selection has been written yet, so the run can end without
    // restoring anything.
    runtime.presentAlert(tr("Insert Text Failed"),
                         tr("The application in front pastes only the text last selected. Use Typing mode for it."));
    return finish(state);
  }
  runtime.capturePrimary([state, info, runtime, snapshot = std::move(snapshot)](PasteboardSnapshot primary) {
    paste(state, info, runtime, snapshot, std::move(primary));
  });
}

// Replaces the clipboard, and the PRIMARY selection too when a snapshot of it was passed, then
// posts the matching shortcut. Each snapshot is kept in the scheduled block until its contents are
// put back.
void InsertTextExecutor::paste(const std::shared_ptr<State>& state, const InsertTextInfo& info, const Runtime& runtime,
                               PasteboardSnapshot snapshot, std::optional<PasteboardSnapshot> primary) {
  const ParsedText parsed = parse(info.text);
  // The text has to be on offer before the shortcut is posted, since the target fetches it in
  // response.
  runtime.replacePasteboardString(parsed.insertedText);
  if (primary) runtime.replacePrimaryString(parsed.insertedText);
  const bool terminal = runtime.isTerminalInFront && runtime.isTerminalInFront();
  const Keystroke keystroke = primary ? primaryPasteKeystroke() : pasteKeystroke(terminal);
  // A failed post does not end the run: the clipboard already holds the inserted text, and the
  // block scheduled below must still restore it.
  if (!runtime.postMarkedKeystroke(keystroke)) runtime.reportKeystrokePostFailure();

  runtime.scheduleAfterPaste(
      kRestoreDelaySeconds, [state, runtime, snapshot = std::move(snapshot), primary = std::move(primary),
                             offset = parsed.cursorOffsetFromEnd] {
        // Pressed only now, because arrows sent before the target had fetched the text would move
        // the cursor ahead of the insertion.
        pressLeftArrows(offset, runtime);
        // A copy (or a selection) made meanwhile is the user's now.
        bool lost = false;
        // Without this hook the clipboard counts as still holding the pasted text and is restored.
        if (!runtime.isPasteStillOnPasteboard || runtime.isPasteStillOnPasteboard()) {
          // The restore is attempted even for an incomplete snapshot; the formats that were left
          // out still count as lost.
          lost = !runtime.restorePasteboard(snapshot) || !snapshot.complete;
        }
        if (primary && (!runtime.isPasteStillOnPrimary || runtime.isPasteStillOnPrimary())) {
          // lost stands last so that the PRIMARY selection is restored even when the clipboard
          // already failed. Placed first, it would cut the expression short.
          lost = !runtime.restorePrimary(*primary) || !primary->complete || lost;
        }
        if (lost) runtime.reportPasteboardRestoreFailure();
        // Cleared only after both restores, so the next run captures the user's contents and not
        // this run's text.
        state->busy = false;
        runNext(state);
      });
}

// Reads the formats directly and skips those that yield no data. The plain string is kept as well,
// for restorePasteboard to use when no format could be captured.
InsertTextExecutor::PasteboardSnapshot InsertTextExecutor::capturePasteboard(const platform::Pasteboard& pasteboard) {
  // The clipboard holds at most one item, offered in several formats.
  PasteboardSnapshot snapshot;
  PasteboardSnapshot::Item item;
  for (const QString& type : pasteboard.types()) {
    if (!platform::ClipboardCapture::isRestorableFormat(type)) continue;
    if (auto data = pasteboard.data(type)) item.representations.insert(type, *data);
  }
  if (!item.representations.isEmpty()) snapshot.items.push_back(std::move(item));
  snapshot.fallbackString = pasteboard.string();
  return snapshot;
}

// Converts a finished capture and carries over whether it was complete. The fallback string stays
// unset when there was no plain text.
InsertTextExecutor::PasteboardSnapshot InsertTextExecutor::snapshot(const platform::ClipboardContents& contents) {
  PasteboardSnapshot snapshot;
  snapshot.complete = contents.complete;
  if (!contents.formats.isEmpty()) snapshot.items.push_back(PasteboardSnapshot::Item{contents.formats});
  if (const auto text = contents.formats.constFind(kPlainText); text != contents.formats.constEnd()) {
    snapshot.fallbackString = QString::fromUtf8(*text);
  }
  return snapshot;
}

// Merges the items into one write; if two held the same format, the later one would win. The
// fallback string is used only when there is no format at all.
bool InsertTextExecutor::restorePasteboard(const PasteboardSnapshot& snapshot, platform::Pasteboard& pasteboard) {
  QMap<QString, QByteArray> data;
  std::optional<QString> text;
  QStringList written;
  for (const auto& item : snapshot.items) {
    for (auto it = item.representations.constBegin(); it != item.representations.constEnd(); ++it) {
      // Plain text goes in as text, so the clipboard also offers it as a string.
      if (it.key() == kPlainText) text = QString::fromUtf8(it.value());
      else data.insert(it.key(), it.value());
      written << it.key();
    }
  }
  if (written.isEmpty()) text = snapshot.fallbackString;
  // All at once: a clipboard left empty for a moment is one a clipboard
  // manager fills with what it held before.
  pasteboard.setContents(data, text);
  if (!written.isEmpty()) {
    // The clipboard gives no result for a write: read back what it now offers.
    const QStringList held = pasteboard.types();
    // Compares format names only, not their bytes, so one missing format makes the restore fail.
    for (const QString& type : written) {
      if (!held.contains(type)) return false;
    }
    return true;
  }
  // The snapshot held neither formats nor a string, so there is nothing to compare.
  if (!snapshot.fallbackString) return true;
  return pasteboard.string() == snapshot.fallbackString;
}

}  // namespace actions
