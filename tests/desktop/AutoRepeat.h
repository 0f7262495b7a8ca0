#pragma once
// The keyboard's auto-repeat for one test: on, at the delay and rate the test
// gives (as `xset r rate DELAY RATE` sets them), and put back as it was when
// the object goes.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace testdesktop {

class AutoRepeat {
 public:
  // `open`: how to connect (a program that runs the event tap itself opens
  // its connections beside the tap).
  AutoRepeat(unsigned delayMs, unsigned perSecond, Display* (*open)() = [] { return XOpenDisplay(nullptr); })
      : m_display(open()), m_wantedDelay(delayMs), m_wantedInterval(1000 / perSecond) {
    if (!m_display) return;
    XKeyboardState state{};
    XGetKeyboardControl(m_display, &state);
    m_wasOn = state.global_auto_repeat == AutoRepeatModeOn;
    m_read = XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &m_delay, &m_interval);
    if (!m_read) return;
    setMode(true);
    XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, m_wantedDelay, m_wantedInterval);
    XSync(m_display, False);
  }
  ~AutoRepeat() {
    if (!m_display) return;
    if (m_read) {
      XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, m_delay, m_interval);
      setMode(m_wasOn);
      XSync(m_display, False);
    }
    XCloseDisplay(m_display);
  }
  AutoRepeat(const AutoRepeat&) = delete;
  AutoRepeat& operator=(const AutoRepeat&) = delete;

  // Whether the X server now repeats held keys at the delay and rate asked for.
  bool isOn() const {
    if (!m_read) return false;
    XKeyboardState state{};
    XGetKeyboardControl(m_display, &state);
    unsigned delay = 0, interval = 0;
    return state.global_auto_repeat == AutoRepeatModeOn &&
           XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &delay, &interval) && delay == m_wantedDelay &&
           interval == m_wantedInterval;
  }

 private:
  void setMode(bool on) {
    XKeyboardControl control{};
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(m_display, KBAutoRepeatMode, &control);
  }

  Display* m_display;
  unsigned m_wantedDelay, m_wantedInterval;
  bool m_read = false;
  bool m_wasOn = true;
  unsigned m_delay = 0, m_interval = 0;
};

}  // namespace testdesktop
