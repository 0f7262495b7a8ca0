#pragma once
// A plain X11 window of the test's own that records every key event it gets,
// as an application sees it: the key code, the modifier state, and what the
// key types under that state with the keymap the window knows when it reads
// the event. It answers the window manager's ping (_NET_WM_PING) in turn with
// its events, as toolkits do, and pastes on Ctrl+V.
//
// Options make it behave as a busy or a picky application:
//   lagPerKey   the time it spends on each key press, while later events (and
//               keymap changes) wait on the connection: a toolkit reads
//               them all and looks earlier keys up with the newest keymap
//   pasteTargets  the formats Ctrl+V asks the clipboard for, in turn, each
//               after the one before was refused or empty, `pasteGap` apart
//               (GTK asks "text/plain;charset=utf-8", then UTF8_STRING);
//               none: Ctrl+V pastes nothing, as a game or a plain field
//   detectableAutoRepeat  the server's repeats of a held key come as presses
//               alone, no release between them, as toolkits ask for them
//               (GTK, SDL, browsers); without it each repeat is a release and
//               a press
//   stateFile   where it writes what it has read (text, presses, and presses
//               of a key with no symbol) after each key press and before it
//               answers a ping, for a test in another process
#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace testdesktop {

struct RecordedKey {
  bool press = false;
  unsigned keycode = 0;
  unsigned state = 0;  // X modifier state at the event
  QString text;        // what it types under that state
  unsigned long keysym = 0;  // the keysym it gives under that state (0: none)
  unsigned long time = 0;    // the server's time of the event, in milliseconds
};

class KeyRecorder {
 public:
  struct Options {
    std::chrono::milliseconds lagPerKey{0};
    QStringList pasteTargets{"UTF8_STRING"};
    std::chrono::milliseconds pasteGap{0};
    QString stateFile;
    bool detectableAutoRepeat = false;
  };

  KeyRecorder() : KeyRecorder(Options{}) {}
  explicit KeyRecorder(Options options) : m_options(std::move(options)) {}
  ~KeyRecorder() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_display) XCloseDisplay(m_display);
  }

  // Opens and maps the window; false when that failed.
  bool open() {
    m_display = XOpenDisplay(nullptr);
    if (!m_display) return false;
    const int screen = DefaultScreen(m_display);
    m_root = RootWindow(m_display, screen);
    m_window = XCreateSimpleWindow(m_display, m_root, 40, 40, 400, 160, 0, BlackPixel(m_display, screen),
                                   WhitePixel(m_display, screen));
    XStoreName(m_display, m_window, "Key Recorder");
    XClassHint hint{const_cast<char*>("keyrecorder"), const_cast<char*>("KeyRecorder")};
    XSetClassHint(m_display, m_window, &hint);
    m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_ping = XInternAtom(m_display, "_NET_WM_PING", False);
    Atom protocols[] = {XInternAtom(m_display, "WM_DELETE_WINDOW", False), m_ping};
    XSetWMProtocols(m_display, m_window, protocols, 2);
    const long pid = ::getpid();
    XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    m_pasteProperty = XInternAtom(m_display, "KEY_RECORDER_PASTE", False);
    // Xlib loads its keymap, and asks for the notices of its changes, on the
    // first lookup: now, as a toolkit does when it starts.
    XKeysymToKeycode(m_display, XK_a);
    if (m_options.detectableAutoRepeat) XkbSetDetectableAutoRepeat(m_display, True, nullptr);
    XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
    XMapRaised(m_display, m_window);
    const QDeadlineTimer deadline(10000);
    for (XEvent e;;) {
      if (XPending(m_display)) {
        XNextEvent(m_display, &e);
        if (e.type == MapNotify) break;
      } else if (deadline.hasExpired()) {
        return false;
      } else {
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&fd, 1, 50);
      }
    }
    m_thread = std::thread([this] { run(); });
    return true;
  }

  unsigned long window() const { return m_window; }
  bool focused() const { return m_focused; }

  std::vector<RecordedKey> received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  // What the presses typed and the pastes inserted, in order.
  QString text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
  }
  int pings() const { return m_pings; }

 private:
  void run() {
    const int fd = ConnectionNumber(m_display);
    while (!m_stop) {
      const auto now = std::chrono::steady_clock::now();
      if (m_nextPasteAt && now >= *m_nextPasteAt) {
        m_nextPasteAt.reset();
        askForPaste();
      }
      if (!XPending(m_display)) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 10);
        continue;
      }
      XEvent e;
      XNextEvent(m_display, &e);
      handle(e);
    }
  }

  void handle(XEvent& e) {
    switch (e.type) {
      // As Xlib asks of its clients: the keymap is fetched anew when the notice is handled.
      case MappingNotify: XRefreshKeyboardMapping(&e.xmapping); break;
      case FocusIn: m_focused = true; break;
      case FocusOut: m_focused = false; break;
      case KeyPress:
      case KeyRelease: {
        char buffer[32] = {};
        KeySym sym = NoSymbol;
        const int n = XLookupString(&e.xkey, buffer, sizeof buffer - 1, &sym, nullptr);
        const bool press = e.type == KeyPress;
        {
          std::lock_guard lock(m_mutex);
          m_received.push_back({press, e.xkey.keycode, e.xkey.state, QString::fromLatin1(buffer, n), sym, e.xkey.time});
          if (press && !(e.xkey.state & ControlMask)) m_text += QString::fromLatin1(buffer, n);
        }
        if (press && (e.xkey.state & ControlMask) && XLookupKeysym(&e.xkey, 0) == XK_v) {
          m_pasteIndex = 0;
          m_pasteTime = e.xkey.time;
          askForPaste();
        }
        if (press && m_options.lagPerKey.count() > 0) std::this_thread::sleep_for(m_options.lagPerKey);
        if (press) writeState();
        break;
      }
      case ClientMessage:
        if (e.xclient.message_type == m_protocols && static_cast<Atom>(e.xclient.data.l[0]) == m_ping) {
          ++m_pings;
          writeState();
          e.xclient.window = m_root;
          XSendEvent(m_display, m_root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
          XFlush(m_display);
        }
        break;
      case SelectionNotify:
      {
        QByteArray pasted;
        if (e.xselection.property != None) {
          Atom type;
          int format;
          unsigned long count, after;
          unsigned char* data = nullptr;
          XGetWindowProperty(m_display, m_window, m_pasteProperty, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                             &count, &after, &data);
          if (data) {
            pasted = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
            XFree(data);
          }
        }
        if (!pasted.isEmpty()) {
          std::lock_guard lock(m_mutex);
          m_text += QString::fromUtf8(pasted);
        } else if (++m_pasteIndex < m_options.pasteTargets.size()) {
          // Refused or empty, as Qt answers a format it does not hold: the next one, a moment later.
          m_nextPasteAt = std::chrono::steady_clock::now() + m_options.pasteGap;
        }
        break;
      }
      default: break;
    }
  }

  void writeState() {
    if (m_options.stateFile.isEmpty()) return;
    QJsonObject state;
    {
      std::lock_guard lock(m_mutex);
      const auto presses = std::count_if(m_received.begin(), m_received.end(), [](const auto& k) { return k.press; });
      const auto blank = std::count_if(m_received.begin(), m_received.end(),
                                       [](const auto& k) { return k.press && k.keysym == NoSymbol; });
      state = {{"text", m_text}, {"presses", qint64(presses)}, {"blank", qint64(blank)}};
    }
    // Renamed into place (no flush to disk: a reader on this machine only).
    const QString part = m_options.stateFile + ".part";
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
    file.close();
    ::rename(QFile::encodeName(part).constData(), QFile::encodeName(m_options.stateFile).constData());
  }

  void askForPaste() {
    if (m_options.pasteTargets.isEmpty()) return;
    const QByteArray target = m_options.pasteTargets.value(m_pasteIndex).toLatin1();
    XConvertSelection(m_display, m_clipboard, XInternAtom(m_display, target.constData(), False), m_pasteProperty,
                      m_window, m_pasteTime);
    XFlush(m_display);
  }

  Options m_options;
  Display* m_display = nullptr;
  Window m_root = 0;
  Window m_window = 0;
  Atom m_protocols = 0, m_ping = 0, m_clipboard = 0, m_pasteProperty = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_focused{false};
  std::atomic<int> m_pings{0};
  qsizetype m_pasteIndex = 0;
  Time m_pasteTime = CurrentTime;
  std::optional<std::chrono::steady_clock::time_point> m_nextPasteAt;
  mutable std::mutex m_mutex;
  std::vector<RecordedKey> m_received;
  QString m_text;
};

}  // namespace testdesktop
