/*
 * Builds the log's window hidden, once, and keeps it until the controller goes, so closing and
 * showing again finds the same view. The constructor picks a default place, lets a stored frame
 * override it, and then installs an event filter on the window. When the window hides, or has
 * settled after a move or resize, that filter calls back into saveFrame, which stores the geometry
 * for a later constructor to restore.
 */
#include "app/InputActivityLogWindowController.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/UsableScreenArea.h"
#include "store/PreferencesManager.h"

namespace {

// Keeps the window's frame when it is hidden, and shortly after it was moved or
// resized (one write after a drag, not one per step).
class FrameWatcher : public QObject {
 public:
  explicit FrameWatcher(std::function<void()> save) : m_save(std::move(save)) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(500);
    QObject::connect(&m_settle, &QTimer::timeout, this, [this] { m_save(); });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) {
      m_settle.stop();
      m_save();
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
               static_cast<QWidget*>(watched)->isVisible()) {
      // Each further step restarts the half second: moves at 0, 200 and 400 ms give one save at
      // 900 ms.
      m_settle.start();
    }
    return false;
  }

 private:
  std::function<void()> m_save;
  QTimer m_settle;
};

}  // namespace

InputActivityLogWindowController::InputActivityLogWindowController(InputActivityLogView::Dependencies dependencies)
    : m_preferences(dependencies.preferences) {
  m_window = new QWidget(nullptr, Qt::Window);
  m_window->setWindowTitle(QObject::tr("Input Activity Log"));
  m_window->setMinimumSize(560, 280);
  m_window->resize(880, 480);
  m_window->setAttribute(Qt::WA_DeleteOnClose, false);  // closing hides it
  auto* layout = new QVBoxLayout(m_window);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new InputActivityLogView(std::move(dependencies), m_window);
  layout->addWidget(m_view);
  // Centred, unless a frame kept from an earlier run takes its place.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // In a usable area of 1920 x 1080 at the origin, the 880 x 480 window gets its top left corner
    // at (520, 300).
    QRect frame(QPoint(), m_window->size());
    frame.moveCenter(platform::usableScreenArea(*screen).center());
    m_window->move(frame.topLeft());
  }
  if (m_preferences) {
    if (const auto saved = m_preferences->userDefaults().dataValue(frameAutosaveKey)) m_window->restoreGeometry(*saved);
  }
  m_frameWatcher = std::make_unique<FrameWatcher>([this] { saveFrame(); });
  m_window->installEventFilter(m_frameWatcher.get());
}

InputActivityLogWindowController::~InputActivityLogWindowController() {
  // Tearing down a visible window can still send it a Hide event, which would have saveFrame read
  // a widget that is being destroyed.
  if (m_window) m_window->removeEventFilter(m_frameWatcher.get());
  delete m_window.data();
}

void InputActivityLogWindowController::saveFrame() const {
  if (!m_preferences || !m_window) return;
  const QByteArray frame = m_window->saveGeometry();
  // A hide after a settled move finds the same bytes stored and writes nothing.
  if (m_preferences->userDefaults().dataValue(frameAutosaveKey) != frame) {
    m_preferences->userDefaults().setData(frameAutosaveKey, frame);
  }
}

void InputActivityLogWindowController::toggle() {
  if (m_window && m_window->isVisible()) {
    m_window->close();
  } else {
    show();
  }
}

void InputActivityLogWindowController::show() {
  if (!m_window) return;
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}
