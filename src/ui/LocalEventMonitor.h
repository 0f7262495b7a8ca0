#pragma once
// Application-wide monitors of key and mouse events, seen before any widget:
// a consuming monitor swallows what it receives (also the shortcut-override
// step, so window shortcuts do not fire), an observing one only watches.
// Modifier key presses and releases are reported as flag changes. Main thread.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace ui {

struct MonitoredEvent {
  enum class Type { keyDown, keyUp, flagsChanged, leftMouseDown, rightMouseDown };
  Type type = Type::keyDown;
  std::optional<int> keyCode;  // mac key code of key events, when the key is known
  std::uint64_t flags = 0;     // event flags after the event
  bool isRepeat = false;
  QPoint globalPosition;       // mouse events
  QWidget* window = nullptr;   // the top-level widget the event goes to, if any
};

class LocalEventMonitor : public QObject {
 public:
  enum EventMask : unsigned {
    keyDown = 1 << 0,
    keyUp = 1 << 1,
    flagsChanged = 1 << 2,
    leftMouseDown = 1 << 3,
    rightMouseDown = 1 << 4,
    keyEvents = keyDown | keyUp | flagsChanged,
    mouseDown = leftMouseDown | rightMouseDown,
  };
  enum class Mode { consuming, observing };
  using Handler = std::function<void(const MonitoredEvent&)>;
  using Id = int;

  // The process-wide instance, filtering the application object.
  static LocalEventMonitor& instance();

  Id add(unsigned mask, Mode mode, Handler handler);
  // Safe from inside a handler; unknown ids are ignored.
  void remove(Id id);
  std::size_t count() const { return m_monitors.size(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LocalEventMonitor();
  bool dispatch(unsigned kind, const MonitoredEvent& event);

  struct Monitor {
    unsigned mask;
    Mode mode;
    Handler handler;
  };
  std::map<Id, Monitor> m_monitors;
  Id m_nextId = 1;
  Qt::KeyboardModifiers m_modifiers;
  // An event reaches the filter once per receiver on its way up the widget
  // tree; it is handled once, recognised by these.
  struct Seen {
    const QEvent* event = nullptr;
    int type = 0;
    quint64 timestamp = 0;
    int key = 0;
    quint32 scanCode = 0;
    QPoint globalPosition;
    bool operator==(const Seen&) const = default;
  };
  Seen m_lastEvent;
  bool m_lastEventConsumed = false;
};

}  // namespace ui
