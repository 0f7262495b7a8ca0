#include "ui/LocalEventMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "ui/QtKeyTranslation.h"

namespace ui {

LocalEventMonitor& LocalEventMonitor::instance() {
  static LocalEventMonitor* monitor = new LocalEventMonitor();
  return *monitor;
}

LocalEventMonitor::LocalEventMonitor() { qApp->installEventFilter(this); }

LocalEventMonitor::Id LocalEventMonitor::add(unsigned mask, Mode mode, Handler handler) {
  const Id id = m_nextId++;
  m_monitors.emplace(id, Monitor{mask, mode, std::move(handler)});
  return id;
}

void LocalEventMonitor::remove(Id id) { m_monitors.erase(id); }

bool LocalEventMonitor::dispatch(unsigned kind, const MonitoredEvent& event) {
  bool consumed = false;
  std::vector<Id> ids;
  for (const auto& [id, monitor] : m_monitors) {
    if (monitor.mask & kind) ids.push_back(id);
  }
  for (Id id : ids) {
    const auto found = m_monitors.find(id);
    if (found == m_monitors.end()) continue;  // removed by an earlier handler
    const Mode mode = found->second.mode;
    Handler handler = found->second.handler;
    handler(event);
    if (mode == Mode::consuming) consumed = true;
  }
  return consumed;
}

namespace {

// The top-level widget an event goes to: the window of a widget, or the widget
// whose native window the platform delivered the event to.
QWidget* topLevelWidget(QObject* receiver) {
  if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window();
  if (receiver->isWindowType()) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowHandle() == receiver) return top;
    }
  }
  return nullptr;
}

}  // namespace

bool LocalEventMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (m_monitors.empty()) return false;
  const auto type = event->type();
  if (type == QEvent::ShortcutOverride) {
    // While a consuming key monitor runs, no window shortcut may take the key.
    for (const auto& [id, monitor] : m_monitors) {
      if (monitor.mode == Mode::consuming && (monitor.mask & (keyDown | flagsChanged))) {
        event->accept();
        return true;
      }
    }
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress) return false;
  if (!watched->isWidgetType() && !watched->isWindowType()) return false;
  Seen seen{event, static_cast<int>(type), static_cast<QInputEvent*>(event)->timestamp(), 0, 0, {}};
  if (type == QEvent::MouseButtonPress) {
    // A window hands a mouse press on to its widgets as a new event object.
    seen.event = nullptr;
    seen.globalPosition = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
  } else {
    seen.key = static_cast<QKeyEvent*>(event)->key();
    seen.scanCode = static_cast<QKeyEvent*>(event)->nativeScanCode();
  }
  if (seen == m_lastEvent) return m_lastEventConsumed;

  MonitoredEvent monitored;
  monitored.window = topLevelWidget(watched);
  unsigned kind = 0;
  if (type == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) kind = leftMouseDown;
    if (mouse->button() == Qt::RightButton) kind = rightMouseDown;
    monitored.type = kind == leftMouseDown ? MonitoredEvent::Type::leftMouseDown : MonitoredEvent::Type::rightMouseDown;
    monitored.globalPosition = mouse->globalPosition().toPoint();
    monitored.flags = eventFlags(mouse->modifiers());
  } else {
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyRelease && key->isAutoRepeat()) {
      // X11 auto-repeat sends a release before each repeated press; the key is
      // still held, so no monitor hears of it (consuming ones still take it).
      m_lastEvent = seen;
      m_lastEventConsumed = std::any_of(m_monitors.begin(), m_monitors.end(), [](const auto& entry) {
        return entry.second.mode == Mode::consuming && (entry.second.mask & keyUp);
      });
      return m_lastEventConsumed;
    }
    monitored.keyCode = macKeyCode(*key);
    monitored.isRepeat = key->isAutoRepeat();
    const Qt::KeyboardModifiers modifier = modifierOfKey(key->key());
    Qt::KeyboardModifiers held =
        key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (modifier != Qt::NoModifier) {
      // A modifier key: the held set changes with it, whatever the event
      // reported from before the change.
      held = type == QEvent::KeyPress ? (held | modifier) : (held & ~modifier);
      kind = flagsChanged;
      monitored.type = MonitoredEvent::Type::flagsChanged;
    } else {
      kind = type == QEvent::KeyPress ? keyDown : keyUp;
      monitored.type = type == QEvent::KeyPress ? MonitoredEvent::Type::keyDown : MonitoredEvent::Type::keyUp;
    }
    m_modifiers = held;
    monitored.flags = eventFlags(m_modifiers);
  }
  if (kind == 0) return false;
  m_lastEvent = seen;
  m_lastEventConsumed = dispatch(kind, monitored);
  return m_lastEventConsumed;
}

}  // namespace ui
