#include "app/KeyBindingsWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/KeyBindingsWindowPlacement.h"
#include "model/Assertion.h"
#include "platform/UsableScreenArea.h"

namespace {

// Asks the window manager when the new window is first exposed: by then the
// manager has taken the window over, and a request sent earlier (before the
// map) can be dropped.
// A window that became active before that needs no request: sending one
// later would take the focus back from wherever the user has moved it since.
// Whether it is active is `isActive`'s answer, the window manager's where
// there is one: the toolkit can call the window active though the manager
// never made it so (asked by the toolkit's own request, a manager that keeps
// the focus where it is only marks the window as wanting attention).
class ActivateWhenExposed : public QObject {
 public:
  ActivateWhenExposed(QWindow* window, std::function<bool()> isActive, std::function<void()> activate)
      : QObject(window), m_isActive(std::move(isActive)), m_activate(std::move(activate)) {
    window->installEventFilter(this);
    connect(window, &QWindow::activeChanged, this, [this, window] {
      if (!window->isActive() || !m_isActive()) return;
      window->removeEventFilter(this);
      deleteLater();
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      auto* window = static_cast<QWindow*>(watched);
      // Copies: the active-change handler may still run before the deletion.
      QTimer::singleShot(0, window, [isActive = m_isActive, activate = m_activate] {
        if (!isActive()) activate();
      });
      deleteLater();
    }
    return false;
  }

 private:
  std::function<bool()> m_isActive;
  std::function<void()> m_activate;
};

// Runs `then` once, shortly after the window is first exposed (its frame
// margins are known by then).
class WhenExposed : public QObject {
 public:
  WhenExposed(QWindow* window, std::function<void()> then) : QObject(window), m_then(std::move(then)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, watched, std::move(m_then));
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> m_then;
};

}  // namespace

KeyBindingsWindowController::KeyBindingsWindowController(Dependencies dependencies) : d(std::move(dependencies)) {}

KeyBindingsWindowController::~KeyBindingsWindowController() {
  // A recording still running in the window switches the key engine back on
  // as its widgets go.
  delete m_window.data();
}

void KeyBindingsWindowController::load() {
  if (m_window) return;
  editor::KeyBindingsWindow::Dependencies deps = d.window;
  m_window = new editor::KeyBindingsWindow(std::move(deps));
  m_window->setAttribute(Qt::WA_DeleteOnClose, false);
  m_designedMinimumSize = m_window->minimumSize();
}

void KeyBindingsWindowController::placeForDisplay() {
  QScreen* screen = m_window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect visible = platform::usableScreenArea(*screen);
  // The frame includes the window manager's decoration; the geometry does not.
  const QRect decorated = m_window->frameGeometry();
  const QRect inner = m_window->geometry();
  const QMargins margins(inner.left() - decorated.left(), inner.top() - decorated.top(),
                         decorated.right() - inner.right(), decorated.bottom() - inner.bottom());
  // A screen smaller than the window's least size (a small one, or a large
  // scale) lowers it to what fits: the content scrolls where it is cut.
  const QSize decoration(margins.left() + margins.right(), margins.top() + margins.bottom());
  const QSize minimum =
      KeyBindingsWindowPlacement::minimumFrameForDisplay(visible, m_designedMinimumSize + decoration) - decoration;
  if (m_window->minimumSize() != minimum) m_window->setMinimumSize(minimum);
  m_window->setContentScrollable(minimum != m_designedMinimumSize);
  if (const auto frame = KeyBindingsWindowPlacement::frameForDisplay(visible, decorated, d.isRunningUITests)) {
    m_window->setGeometry(frame->marginsRemoved(margins));
  }
}

void KeyBindingsWindowController::show() {
  load();
  if (!m_window) {
    reportSoftAssertion(QStringLiteral("key bindings window has not been loaded"), QStringLiteral(__FILE__), __LINE__);
    return;
  }
  if (d.willShow) d.willShow();
  placeForDisplay();
  if (const auto active = d.activeWindow ? d.activeWindow() : std::nullopt; active) activeWindowChanged(*active);
  QPointer<editor::KeyBindingsWindow> window = m_window;
  const QString startupId = d.takeStartupId ? d.takeStartupId() : QString();
  auto activate = [window, activateWindow = d.activateWindow, startupId] {
    if (window && window->isVisible() && activateWindow) activateWindow(window, startupId);
  };
  const bool wasVisible = m_window->isVisible();
  if (!wasVisible) {
    m_window->winId();  // the native window, to watch it come up
    if (QWindow* handle = m_window->windowHandle()) {
      auto isActive = [window, isFrontmost = d.isFrontmost] {
        if (!window) return true;  // gone: nothing to ask for
        return isFrontmost ? isFrontmost(window) : window->isActiveWindow();
      };
      new ActivateWhenExposed(handle, std::move(isActive), activate);
      // Before its first show the window's decoration is unknown: once the
      // window manager has framed it, a frame that does not fit is placed again.
      if (!m_framedOnce) {
        m_framedOnce = true;
        new WhenExposed(handle, [this, window] {
          if (window && window == m_window) placeForDisplay();
        });
      }
    }
  }
  if (m_window->isMinimized()) m_window->showNormal();
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
  if (wasVisible) {
    // Qt's own requests go out first; the manager's request follows them.
    QGuiApplication::sync();
    activate();
  }
  // No control has the keyboard when the window comes up: the window itself
  // holds it (so activation does not hand it to the first control), and its
  // keyboard map acts on the list. Work queued after this (revealing a row)
  // may give it to a control.
  const auto focusWindowItself = [window] {
    if (window) window->setFocus(Qt::OtherFocusReason);
  };
  focusWindowItself();
  QTimer::singleShot(0, m_window, focusWindowItself);
  if (d.isRunningUITests) {
    QTimer::singleShot(0, m_window, [this, window] {
      if (window && window == m_window) placeForDisplay();
    });
  }
}

void KeyBindingsWindowController::toggle() {
  // The X server's answer when there is one: Qt learns of a focus change
  // through its own connection, which a key sequence can overtake.
  const bool front = m_window && (d.isFrontmost ? d.isFrontmost(m_window.data())
                                                : QApplication::activeWindow() == m_window.data());
  if (m_window && m_window->isVisible() && front) {
    const auto hidden = static_cast<quint64>(m_window->winId());
    m_window->close();
    // Hidden while a key sequence holds the keyboard, the window leaves some
    // window managers (icewm) with no window focused: the one that had the
    // focus before is asked for again, after the window has gone.
    if (const auto before = std::exchange(m_focusBefore, std::nullopt); before && d.activateOtherWindow) {
      QGuiApplication::sync();
      QPointer<editor::KeyBindingsWindow> window = m_window;
      auto giveBack = [this, window, before = *before] {
        // Shown again meanwhile (or gone with the controller): it keeps the focus.
        if (!window || window->isVisible()) return;
        // Activating a minimized window or one on another workspace would
        // bring it back or switch the workspace.
        if (!d.isWindowInView || d.isWindowInView(before)) d.activateOtherWindow(before);
      };
      if (d.afterHidden) {
        d.afterHidden(hidden, std::move(giveBack));
      } else {
        giveBack();
      }
    }
    return;
  }
  show();
}

void KeyBindingsWindowController::activeWindowChanged(quint64 window) {
  // The app's own windows (this one, settings, a question) are not where the
  // user came from: the focus goes back past them.
  if (window == 0 || isOwnWindow(window)) return;
  m_focusBefore = window;
}

bool KeyBindingsWindowController::isOwnWindow(quint64 window) const {
  if (m_window && m_window->internalWinId() && static_cast<quint64>(m_window->internalWinId()) == window) return true;
  const auto windows = QGuiApplication::allWindows();
  return std::any_of(windows.begin(), windows.end(), [window](const QWindow* own) {
    return own->handle() && static_cast<quint64>(own->winId()) == window;
  });
}

void KeyBindingsWindowController::hideIfLoaded() {
  if (m_window) m_window->hide();
}

void KeyBindingsWindowController::closeIfOpen() {
  if (m_window && m_window->isVisible()) m_window->close();
}

void KeyBindingsWindowController::revealRow(const QUuid& id) {
  show();
  QPointer<editor::KeyBindingsWindow> window = m_window;
  QTimer::singleShot(0, m_window, [window, id] {
    if (window) window->revealRow(id);
  });
}
