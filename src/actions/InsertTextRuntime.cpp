/*
 * Builds the Runtime record for the insertion procedure by binding its hooks to platform objects
 * and functions. The hooks refer to those objects without owning them, so the objects must outlive
 * the record and every copy that a queued or waiting run keeps. Captures, clipboard writes and key
 * posts go to separate objects, and the delayed restore joins a timer with the fetch of the
 * clipboard. The hooks for the PRIMARY selection are set only when there is one, and the executor
 * tests for its capture hook before taking that path.
 */
#include "actions/InsertTextRuntime.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <memory>

#include "platform/Alerts.h"
#include "platform/ClipboardCapture.h"
#include "platform/ClipboardRequests.h"
#include "platform/KeyEventPoster.h"
#include "platform/KeyTyper.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

namespace actions {

namespace {

// Each modifier adds its own flag, so a keystroke with cmd and shift carries both.
std::uint64_t eventFlags(const Keystroke& keystroke) {
  std::uint64_t flags = 0;
  if (keystroke.cmd) flags |= platform::kEventFlagCommand;
  if (keystroke.shift) flags |= platform::kEventFlagShift;
  if (keystroke.option) flags |= platform::kEventFlagOption;
  if (keystroke.control) flags |= platform::kEventFlagControl;
  return flags;
}

// The letter a key types on a US keyboard, if it is a letter key.
std::optional<QString> usLetter(int macKeyCode) {
  // Built once, on the first call, by asking for the keystroke of each letter from a to z and
  // storing the answers the other way round. That keeps the table in step with the keystrokes
  // typing uses. Letters without a keystroke are left out.
  static const QHash<int, QString> letters = [] {
    QHash<int, QString> table;
    for (char c = 'a'; c <= 'z'; ++c) {
      const QString letter(QChar::fromLatin1(c));
      if (const auto keystroke = Action::Kind::InsertTextInfo::typingKeyStroke(letter)) {
        table.insert(keystroke->mainKeyCode, letter);
      }
    }
    return table;
  }();
  const auto it = letters.constFind(macKeyCode);
  return it == letters.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

}  // namespace

InsertTextExecutor::Runtime makeInsertTextRuntime(const InsertTextPlatform& p) {
  InsertTextExecutor::Runtime runtime;
  runtime.isSecureInputEnabled = p.isSecureInputEnabled;
  // The bounds are copied now, so later changes to p do not reach the hook. Their last field is
  // false here and true in the PRIMARY capture below; the other fields are the same.
  runtime.capturePasteboard = [&capture = p.clipboardCapture,
                               bounds = platform::ClipboardCapture::Bounds{p.captureTimeBound, p.captureByteBound, {}, false}](
                                  std::function<void(InsertTextExecutor::PasteboardSnapshot)> done) {
    capture.capture(bounds, [done = std::move(done)](const platform::ClipboardContents& contents) {
      done(InsertTextExecutor::snapshot(contents));
    });
  };
  runtime.replacePasteboardString = [&pasteboard = p.pasteboard](const QString& text) {
    pasteboard.setContents({}, text);
  };
  runtime.restorePasteboard = [&pasteboard = p.pasteboard](const InsertTextExecutor::PasteboardSnapshot& snapshot) {
    return InsertTextExecutor::restorePasteboard(snapshot, pasteboard);
  };
  runtime.isPasteStillOnPasteboard = [&pasteboard = p.pasteboard] { return pasteboard.holdsLastWrite(); };
  runtime.pastesPrimaryInFront = [&workspace = p.workspace] {
    // With no application in front the answer is false, and the paste takes the ordinary clipboard
    // route.
    const auto front = workspace.frontmostApplication();
    return front && workspace.pastesPrimarySelection(*front);
  };
  // The pointer itself is copied into the hooks. Without a selection they stay unset, which makes
  // the executor show an alert for applications that paste only from it.
  if (platform::Pasteboard* primary = p.primarySelection) {
    runtime.capturePrimary = [&capture = p.clipboardCapture,
                              bounds = platform::ClipboardCapture::Bounds{p.captureTimeBound, p.captureByteBound, {}, true}](
                                 std::function<void(InsertTextExecutor::PasteboardSnapshot)> done) {
      capture.capture(bounds, [done = std::move(done)](const platform::ClipboardContents& contents) {
        done(InsertTextExecutor::snapshot(contents));
      });
    };
    runtime.replacePrimaryString = [primary](const QString& text) { primary->setContents({}, text); };
    runtime.restorePrimary = [primary](const InsertTextExecutor::PasteboardSnapshot& snapshot) {
      return InsertTextExecutor::restorePasteboard(snapshot, *primary);
    };
    runtime.isPasteStillOnPrimary = [primary] { return primary->holdsLastWrite(); };
  }
  runtime.reportPasteboardRestoreFailure = p.reportPasteboardRestoreFailure;
  runtime.reportKeystrokePostFailure = p.reportKeystrokePostFailure;
  runtime.activateFrontmostApplication = p.activateFrontmostApplication;
  runtime.isTerminalInFront = [&workspace = p.workspace] {
    const auto front = workspace.frontmostApplication();
    return front && workspace.isTerminalEmulator(*front);
  };
  runtime.postMarkedKeystroke = [&poster = p.keyPoster, &typer = p.keyTyper](const Keystroke& keystroke) {
    // Applications match a shortcut by its letter, which sits elsewhere on
    // layouts other than US (Dvorak's V is where US has the full stop).
    if (keystroke.cmd || keystroke.control || keystroke.option) {
      // For the paste shortcut, the key code of V gives "v", and the typer gets that letter with
      // the flags and the original key code. Shift alone does not lead here, as it makes no
      // shortcut by letter.
      if (const auto letter = usLetter(keystroke.mainKeyCode)) {
        return typer.pressShortcut(*letter, eventFlags(keystroke), keystroke.mainKeyCode);
      }
    }
    // A key with modifiers (Shift+Insert) goes out in one run of the app's
    // own keys, which alone carries the modifiers to the key.
    if (keystroke.cmd || keystroke.control || keystroke.option || keystroke.shift) {
      // There is no letter to look for, so the key is named by its code alone.
      return typer.pressShortcut(QString(), eventFlags(keystroke), keystroke.mainKeyCode);
    }
    // Two statements on purpose: joined in one expression with &&, a failed key-down would skip
    // the key-up. Plain keys such as the left arrow take this way.
    const bool down = keystroke.keyDown(poster);
    const bool up = keystroke.keyUp(poster);
    return down && up;
  };
  runtime.typeCharacter = [&typer = p.keyTyper](const QString& character) { return typer.typeCharacter(character); };
  runtime.typeableLength = [&typer = p.keyTyper](const QStringList& characters) {
    return typer.typeableLength(characters);
  };
  runtime.willType = [&typer = p.keyTyper](const QStringList& characters) { typer.willType(characters); };
  runtime.didType = [&typer = p.keyTyper] { typer.didType(); };
  runtime.whenTyperReady = [&typer = p.keyTyper](std::function<void(bool)> block) {
    typer.whenReady(std::move(block));
  };
  runtime.scheduleAfterPaste = [&requests = p.clipboardRequests, bound = p.fetchBound](
                                   double seconds, std::function<void()> block) {
    // Both the minimum delay and the fetch (or its bound) must be over.
    auto pending = std::make_shared<int>(2);
    // Both callers hold a copy of arrive, so the counter and the block are shared between the
    // copies. Separate counters would each stop at 1 and the block would not run.
    auto shared = std::make_shared<std::function<void()>>(std::move(block));
    auto arrive = [pending, shared] {
      // Whichever comes second runs the block. With a delay of 80 ms, a fetch after 30 ms lets it
      // run at about 80 ms, and a fetch after 200 ms at about 200 ms.
      if (--*pending == 0) (*shared)();
    };
    // The result is ignored, since the user's contents have to come back whether the text was
    // fetched or the bound ran out.
    requests.whenFetched(bound, [arrive](bool) { arrive(); });
    // Rounded, not cut off: 0.08 seconds becomes 80 ms even if the product falls slightly below
    // 80.
    QTimer::singleShot(std::chrono::milliseconds(qRound(seconds * 1000)), arrive);
  };
  // A timer of zero fires once control is back in the event loop, so the next turn of typing does
  // not nest inside the current one.
  runtime.continueSoon = [](std::function<void()> block) { QTimer::singleShot(0, std::move(block)); };
  runtime.presentAlert = [&alerts = p.alerts](const QString& title, const QString& message) {
    alerts.showCriticalAlert(title, message);
  };
  return runtime;
}

}  // namespace actions
