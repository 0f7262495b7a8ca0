/*
 * Turns a request for the input right into a wait that ends in the caller's handler. A request
 * made while the right is held runs its handler immediately; otherwise the handler is queued, the
 * window comes up and one repeating timer polls. Each tick leads to continueIfPermissionGranted,
 * which ends the wait, starts the engine and then runs the queue. The event filter on the window
 * tells a close by the user from one by the flow, because the flow removes the filter first.
 */
#include "app/AccessibilityPermissionFlow.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

AccessibilityPermissionFlow::AccessibilityPermissionFlow(Dependencies dependencies, QObject* parent)
    : QObject(parent), d(std::move(dependencies)) {}

AccessibilityPermissionFlow::~AccessibilityPermissionFlow() {
  // The stop function doubles as the sign that a timer is running, so it is empty when nothing was
  // started.
  if (m_stopPolling) m_stopPolling();
  if (m_window) {
    m_window->removeEventFilter(this);
    delete m_window.data();
  }
}

void AccessibilityPermissionFlow::requestPermission(std::function<void()> onGranted) {
  if (d.isTrusted(false)) {
    if (onGranted) onGranted();
    return;
  }
  if (onGranted) m_onGrantedHandlers.push_back(std::move(onGranted));
  // Later requests show the window again but not the system prompt. The answer to the prompting
  // call is ignored; a grant is noticed by the next tick.
  if (!m_hasRequestedSystemPrompt) {
    m_hasRequestedSystemPrompt = true;
    d.isTrusted(true);
  }
  showPermissionWindow();
  // One timer serves all requests, including those made after the user closed the window. The tick
  // holds a QPointer because the timer's owner may keep the callback longer than this object
  // lives.
  if (!m_stopPolling && d.startRepeating) {
    QPointer<AccessibilityPermissionFlow> self(this);
    m_stopPolling = d.startRepeating(1.0, [self] {
      if (self) self->continueIfPermissionGranted();
    });
  }
}

void AccessibilityPermissionFlow::showPermissionWindow() {
  if (!m_window && d.makeWindow) {
    m_window = d.makeWindow();
    if (m_window) m_window->installEventFilter(this);
  }
  if (m_window) {
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
  }
  if (d.activateApp) d.activateApp();
}

void AccessibilityPermissionFlow::continueIfPermissionGranted() {
  if (!d.isTrusted(false)) return;
  if (m_stopPolling) {
    // Emptied before the call, so isPolling() is already false while the timer is being stopped.
    auto stop = std::move(m_stopPolling);
    m_stopPolling = nullptr;
    stop();
  }
  if (d.startEngine) d.startEngine();
  // Moved to a local list so that a handler may call requestPermission without changing the vector
  // being walked.
  auto handlers = std::move(m_onGrantedHandlers);
  m_onGrantedHandlers.clear();
  if (m_window) {
    // Closing it ourselves must not drop the handlers we are about to run.
    m_window->removeEventFilter(this);
    m_window->close();
    m_window->deleteLater();
    m_window = nullptr;
  }
  for (auto& handler : handlers) handler();
}

bool AccessibilityPermissionFlow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::Close) windowWillClose();
  return QObject::eventFilter(watched, event);
}

void AccessibilityPermissionFlow::windowWillClose() {
  // The user closed the window: what waited for the grant is dropped; polling
  // goes on so that the engine still starts when the right arrives.
  m_onGrantedHandlers.clear();
  // The close event is still being delivered to this window, so it is deleted later, not here.
  // With the pointer cleared, the next request makes a new window.
  if (m_window) {
    m_window->removeEventFilter(this);
    m_window->deleteLater();
  }
  m_window = nullptr;
}

AccessibilityPermissionWindow::AccessibilityPermissionWindow(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  setObjectName(QStringLiteral("accessibility-permission-window"));
  setWindowTitle(QStringLiteral("Orvane"));
  setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* icon = new QLabel;
  icon->setPixmap(QIcon(QStringLiteral(":/icons/name.tirl.Orvane.svg")).pixmap(48, 48));
  header->addWidget(icon);
  auto* title = new QLabel(tr("Enable Orvane"));
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  header->addWidget(title, 1);
  column->addLayout(header);

  auto* body = new QLabel(
      tr("Orvane needs to observe the keyboard to listen for your leader-key shortcuts and run the actions you "
         "configure. Allow it in your desktop's input or privacy settings.\n\nYour key bindings stay on this "
         "computer. Orvane does not record what you type."));
  body->setWordWrap(true);
  column->addWidget(body);

  auto* waiting = new QHBoxLayout;
  waiting->setSpacing(8);
  auto* spinner = new QProgressBar;
  // An empty range makes the bar show endless movement instead of a percentage.
  spinner->setRange(0, 0);
  spinner->setFixedSize(48, 6);
  spinner->setTextVisible(false);
  waiting->addWidget(spinner, 0, Qt::AlignVCenter);
  auto* note = new QLabel(tr("Waiting for permission — Orvane continues automatically once it is granted."));
  note->setWordWrap(true);
  note->setForegroundRole(QPalette::PlaceholderText);
  waiting->addWidget(note, 1);
  column->addLayout(waiting);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new QPushButton(tr("OK"));
  close->setDefault(true);
  // OK only closes the window, which the flow treats like any close by the user: waiting handlers
  // are dropped.
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  buttons->addWidget(close);
  column->addLayout(buttons);
  // 430 for the content plus the left and right margins of 20 each, 470 in all.
  setFixedWidth(430 + 40);
}
