#pragma once
// The desktop services of Insert Text as the app binds them, for the
// application in front: tests and benchmarks type and paste through them and
// read the failures and alerts back.
#include <QStringList>

#include "actions/InsertTextExecutor.h"
#include "actions/InsertTextRuntime.h"
#include "platform/Alerts.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11ClientPing.h"
#include "platform/linux/X11ClipboardCapture.h"
#include "platform/linux/X11ClipboardRequests.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11KeyTyper.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XTestKeyEventPoster.h"

namespace testdesktop {

class RecordingAlerts : public platform::Alerts {
 public:
  QStringList shown;
  void showCriticalAlert(const QString& title, const QString& message) override { shown << title + "|" + message; }
};

struct InsertTextServices {
  // Keys go straight through XTest, with nothing watching them.
  InsertTextServices() : own(noTap) {}
  // Keys go through `tap`, as in the app: a running tap keeps them apart from the user's.
  explicit InsertTextServices(platform::linux_x11::OwnKeyPoster& tap) : own(tap) {}

  // The services as the app hands them over, with the app's bounds.
  actions::InsertTextPlatform platform() {
    actions::InsertTextPlatform services{pasteboard, poster, typer, requests, capture, workspace, alerts,
                                         [] { return false; }, [] {}, [this] { failures << "keystroke"; },
                                         [this] { failures << "restore"; }};
    services.primarySelection = &primary;
    return services;
  }
  actions::InsertTextExecutor::Runtime runtime() { return actions::makeInsertTextRuntime(platform()); }

  platform::linux_x11::QtPasteboard pasteboard;
  platform::linux_x11::QtPasteboard primary{platform::linux_x11::QtPasteboard::Selection::primary};
  // Never created, for services without a tap of their own.
  platform::linux_x11::X11EventTap noTap;
  platform::linux_x11::OwnKeyPoster& own;
  platform::linux_x11::XTestKeyEventPoster poster{own};
  platform::linux_x11::X11ClientPing ping;
  platform::linux_x11::X11KeyTyper typer{ping, own, {}};
  platform::linux_x11::X11ClipboardRequests requests{ping, own};
  platform::linux_x11::X11ClipboardCapture capture;
  platform::linux_x11::X11Workspace workspace;
  RecordingAlerts alerts;
  // "keystroke" for a keystroke that could not be posted, "restore" for a clipboard not restored.
  QStringList failures;
};

}  // namespace testdesktop
