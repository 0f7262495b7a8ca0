#pragma once
// Binds the Insert Text runtime to the platform services. What the executor
// owns elsewhere (secure input from the event tap, activation, failure
// reports) comes in as functions.
#include <chrono>
#include <functional>

#include "actions/InsertTextExecutor.h"

namespace platform {
class Alerts;
class ClipboardCapture;
class ClipboardRequests;
class KeyEventPoster;
class KeyTyper;
class Pasteboard;
class Workspace;
}  // namespace platform

namespace actions {

struct InsertTextPlatform {
  platform::Pasteboard& pasteboard;
  platform::KeyEventPoster& keyPoster;
  platform::KeyTyper& keyTyper;
  platform::ClipboardRequests& clipboardRequests;
  platform::ClipboardCapture& clipboardCapture;
  platform::Workspace& workspace;
  platform::Alerts& alerts;
  std::function<bool()> isSecureInputEnabled;
  std::function<void()> activateFrontmostApplication;
  std::function<void()> reportKeystrokePostFailure;
  std::function<void()> reportPasteboardRestoreFailure;
  // The PRIMARY selection, for terminals that paste it; none: they get an alert.
  platform::Pasteboard* primarySelection = nullptr;
  // How long a paste waits for the target to fetch the text before the
  // clipboard is restored anyway.
  std::chrono::milliseconds fetchBound{1500};
  // How long, and how much, capturing the user's clipboard may take. Its
  // owner converts a large picture before it answers (a 4K screenshot took a
  // second on a busy machine): a bound it outlasts loses the user's picture,
  // so only an owner that does not answer at all is waited out.
  std::chrono::milliseconds captureTimeBound{5000};
  qint64 captureByteBound = 64 * 1024 * 1024;
};

// The services must outlive every run started with the runtime.
InsertTextExecutor::Runtime makeInsertTextRuntime(const InsertTextPlatform& platform);

}  // namespace actions
