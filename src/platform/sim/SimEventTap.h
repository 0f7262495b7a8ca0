#pragma once
// A scripted keyboard and mouse for tests. Events typed with the methods below
// go through the installed tap (on the tap's thread, synchronously) and what
// the tap lets through reaches the focused application, which records it.
// Like the X11 tap, it holds back only what it grabs (TapGrabs): any other
// event reaches the application first and the tap only observes it; mouse
// buttons and the app's own posted events are never held. Events posted
// through the tap re-enter it asynchronously, as on a real desktop; the
// engine's thread processes them in order.
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QThread>
#include <map>
#include <mutex>
#include <vector>

#include "platform/EventTap.h"

namespace platform::sim {

class SimEventTap final : public EventTap {
 public:
  SimEventTap();
  ~SimEventTap() override;

  bool create(std::uint64_t eventMask, Callback callback) override;
  void setEnabled(bool enabled) override;
  bool isEnabled() const override;
  bool exists() const override;
  void remove() override;
  bool post(const TapEvent& event) override;
  void setGrabs(const TapGrabs& grabs) override;
  bool isSecureInputEnabled() const override;
  QPointF pointerLocation() const override;
  std::optional<bool> isPointerInside(std::uintptr_t window) const override;
  bool isTrusted() const override;

  // Scripting. Each returns whether the focused application received the event.
  bool type(const TapEvent& event);
  bool keyDown(int keyCode, double timestamp, std::uint64_t flags = 0, bool autoRepeat = false);
  bool keyUp(int keyCode, double timestamp, std::uint64_t flags = 0);
  // A modifier change with the side-independent flags after it; the side bits
  // are added from the modifier keys the keyboard holds.
  bool flagsChanged(int keyCode, double timestamp, std::uint64_t flags);
  // A physical modifier key (either side, or fn 63) going down or up; the
  // event carries the full flags of the keys then held.
  bool modifierDown(int keyCode, double timestamp);
  bool modifierUp(int keyCode, double timestamp);
  // The flags of the modifier keys held now (both groups).
  std::uint64_t heldModifierFlags() const;
  bool mouseDown(double timestamp, QPointF location = {});
  bool mouseUp(double timestamp, QPointF location = {});
  // The system switched the tap off (timeout or user input).
  void disableBySystem(std::uint32_t type = kTapDisabledByTimeout);

  void setCreationFails(bool fails);
  void setSecureInputEnabled(bool enabled);
  void setPointerLocation(QPointF location);
  // Where a native window is on screen, for isPointerInside.
  void setWindowFrame(std::uintptr_t window, QRectF frame);
  void setTrusted(bool trusted);

  // What the focused application received, in order.
  std::vector<TapEvent> received() const;
  void clearReceived();
  int createCount() const;
  std::vector<TapEvent> posted() const;
  void clearPosted();
  TapGrabs grabs() const;
  // Key events the tap could not hold whose callback answer was "swallow":
  // the engine asked for something the desktop cannot do.
  int unheldKeysAnsweredSwallow() const;

 private:
  std::optional<TapEvent> deliverThroughTap(const TapEvent& event, bool alreadyReceived = false);
  TapEvent keyboardEvent(std::uint32_t eventType, int keyCode, double timestamp, std::uint64_t flags,
                         bool autoRepeat) const;
  void receive(const TapEvent& event);
  std::uint64_t withSideFlags(std::uint64_t flags) const;

  mutable std::mutex m_mutex;
  Callback m_callback;
  std::uint64_t m_mask = 0;
  bool m_exists = false;
  bool m_enabled = false;
  bool m_creationFails = false;
  bool m_secureInput = false;
  bool m_trusted = true;
  int m_createCount = 0;
  QPointF m_pointer;
  std::map<std::uintptr_t, QRectF> m_windowFrames;
  QPointer<QObject> m_tapThreadContext;  // lives on the thread that created the tap
  std::vector<TapEvent> m_received;
  std::vector<TapEvent> m_posted;
  TapGrabs m_grabs;
  std::optional<int> m_activePassiveKey;  // a grabbed key is down: everything is held until it goes up
  int m_unheldKeysAnsweredSwallow = 0;
  // Set by deliverThroughTap when the application got the event unheld
  // (type() runs on one thread at a time per script).
  static inline thread_local bool m_receivedUnheld = false;
  std::uint64_t m_heldModifierKeys = 0;  // side-specific bits and fn of the keys held
};

}  // namespace platform::sim
