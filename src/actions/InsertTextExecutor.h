#pragma once
// The Insert Text action: types a text as keystrokes or pastes it through the
// clipboard, then moves the cursor back to where "{{cursor}}" stood. Every
// platform call goes through the Runtime record the executor supplies, so the
// procedure itself is plain logic.
//
// Runs are serialised: a paste holds the clipboard until the target has
// fetched the text and the user's contents are back, so a second run started
// meanwhile waits for it; otherwise it would capture the first run's text as
// the user's clipboard and "restore" that.
//
// Capturing the user's clipboard asks its owner for every format, which can
// take long (a large image): the capture answers later, and the paste goes on
// from there. Typing posts a few characters at a time and lets the main
// thread's other work run in between, so a long text never holds it up.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/Action.h"
#include "model/KeyCodes.h"
#include "platform/KeyTyper.h"

namespace platform {
class Pasteboard;
struct ClipboardContents;
}

namespace actions {

class InsertTextExecutor {
 public:
  using InsertTextInfo = Action::Kind::InsertTextInfo;

  struct PasteboardSnapshot {
    struct Item {
      QMap<QString, QByteArray> representations;  // type -> data
      bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    std::optional<QString> fallbackString;
    // False when the capture left formats out (its time or size bound):
    // what it read is put back, and the loss is reported.
    bool complete = true;
    bool operator==(const PasteboardSnapshot&) const = default;
  };

  struct ParsedText {
    QString insertedText;         // every marker removed
    int cursorOffsetFromEnd = 0;  // user-perceived characters after the first marker
    bool operator==(const ParsedText&) const = default;
  };

  // Main thread only, as are the blocks it schedules.
  struct Runtime {
    std::function<bool()> isSecureInputEnabled;
    // Takes a snapshot of the clipboard and hands it to the function later.
    std::function<void(std::function<void(PasteboardSnapshot)>)> capturePasteboard;
    // Makes the clipboard hold only this plain text.
    std::function<void(const QString&)> replacePasteboardString;
    std::function<bool(const PasteboardSnapshot&)> restorePasteboard;
    // Whether the clipboard still holds the pasted text: no other program
    // (the user copying meanwhile) has taken it.
    std::function<bool()> isPasteStillOnPasteboard;
    std::function<void()> reportPasteboardRestoreFailure;
    std::function<void()> reportKeystrokePostFailure;
    std::function<void()> activateFrontmostApplication;
    // Whether the application in front is a terminal emulator, which pastes
    // with Ctrl+Shift+V (its Ctrl+V goes to the program inside).
    std::function<bool()> isTerminalInFront;
    // Whether the application in front pastes only the PRIMARY selection,
    // with Shift+Insert (the xterm and rxvt family).
    std::function<bool()> pastesPrimaryInFront;
    // The PRIMARY selection (the text last selected), as the clipboard
    // above; unset where the app cannot offer it.
    std::function<void(std::function<void(PasteboardSnapshot)>)> capturePrimary;
    std::function<void(const QString&)> replacePrimaryString;
    std::function<bool(const PasteboardSnapshot&)> restorePrimary;
    std::function<bool()> isPasteStillOnPrimary;
    // Posts a marked key-down and key-up (the key-up even when the key-down
    // failed); true only when both were posted.
    std::function<bool(const Keystroke&)> postMarkedKeystroke;
    // Types one character as itself through the keyboard layout in use.
    std::function<platform::KeyTyper::Result(const QString& character)> typeCharacter;
    // How many characters from the first are sure to be typed as themselves;
    // none given: all of them.
    std::function<qsizetype(const QStringList& characters)> typeableLength;
    // The characters about to be typed, before the first of them.
    std::function<void(const QStringList& characters)> willType;
    // The text begun by willType has ended, typed whole or not.
    std::function<void()> didType;
    // After typeCharacter answered notYet: runs the block once typing may go
    // on (true) or cannot (false).
    std::function<void(std::function<void(bool ready)> block)> whenTyperReady;
    // Runs the block on the main thread no sooner than the delay and not before
    // the paste target has fetched the clipboard (or a bound has passed).
    std::function<void(double seconds, std::function<void()> block)> scheduleAfterPaste;
    // Runs the block on the main thread after the work already waiting there.
    std::function<void(std::function<void()> block)> continueSoon;
    std::function<void(const QString& title, const QString& message)> presentAlert;
  };

  static constexpr double kRestoreDelaySeconds = 0.08;
  static constexpr int kLeftArrowKeyCode = KeyCodes::leftArrow;
  static constexpr int kVKeyCode = KeyCodes::v;
  // Insert on a PC keyboard (Help on a Mac one).
  static constexpr int kInsertKeyCode = 114;
  // Characters typed in one turn of the main thread's event loop.
  static constexpr int kCharactersPerTurn = 8;

  InsertTextExecutor();

  // Inserts the text now, or after the runs still in progress.
  void perform(const InsertTextInfo& info, const Runtime& runtime);
  // Whether a run is in progress (a paste waiting to restore the clipboard).
  bool isBusy() const;

  static ParsedText parse(const QString& text);
  // The paste shortcut for the application in front.
  static Keystroke pasteKeystroke(bool terminal);
  // Shift+Insert, which pastes the PRIMARY selection.
  static Keystroke primaryPasteKeystroke();
  // What can be written back: the formats that are data, not the toolkit's
  // own conversions or the selection protocol's targets.
  static PasteboardSnapshot capturePasteboard(const platform::Pasteboard& pasteboard);
  static PasteboardSnapshot snapshot(const platform::ClipboardContents& contents);
  static bool restorePasteboard(const PasteboardSnapshot& snapshot, platform::Pasteboard& pasteboard);

 private:
  struct State;
  static void runNext(const std::shared_ptr<State>& state);
  static void run(const std::shared_ptr<State>& state, const InsertTextInfo& info, const Runtime& runtime);
  static void insertTextByTyping(const std::shared_ptr<State>& state, const InsertTextInfo& info,
                                 const Runtime& runtime);
  static void typeFrom(const std::shared_ptr<State>& state, std::shared_ptr<const QStringList> characters,
                       qsizetype next, int cursorOffset, const Runtime& runtime);
  static void finish(const std::shared_ptr<State>& state);
  static void textEnded(const Runtime& runtime);
  static void insertTextByPasting(const std::shared_ptr<State>& state, const InsertTextInfo& info,
                                  const Runtime& runtime);
  static void pasteCaptured(const std::shared_ptr<State>& state, const InsertTextInfo& info, const Runtime& runtime,
                            PasteboardSnapshot snapshot);
  static void paste(const std::shared_ptr<State>& state, const InsertTextInfo& info, const Runtime& runtime,
                    PasteboardSnapshot snapshot, std::optional<PasteboardSnapshot> primary);
  static bool pressLeftArrows(int count, const Runtime& runtime);

  // Shared with the scheduled blocks, which may outlive a moved-from executor.
  std::shared_ptr<State> m_state;
};

}  // namespace actions
