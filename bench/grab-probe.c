/* Waits until another client holds a passive grab of the Space key on the
 * root window (the app's hold leader is live), then exits 0; exits 1 after
 * the time-out given in milliseconds. The app grabs through XInput 2, so the
 * probe asks through XInput 2 too: a grab it cannot take is held by another. */
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
  const long timeoutMs = argc > 1 ? atol(argv[1]) : 30000;
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  int opcode, event, error, major = 2, minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    return 2;
  }
  int keyboard = 0;
  XIGetClientPointer(display, None, &keyboard);
  int count = 0;
  XIDeviceInfo* info = XIQueryDevice(display, keyboard, &count);
  if (info && count > 0) keyboard = info->attachment;
  if (info) XIFreeDeviceInfo(info);
  const int space = XKeysymToKeycode(display, XStringToKeysym("space"));
  const Window root = DefaultRootWindow(display);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {0};
  XIEventMask mask = {XIAllMasterDevices, sizeof bits, bits};
  XISetMask(bits, XI_KeyPress);
  XIGrabModifiers modifiers = {0, 0};
  struct timespec start, now, pause = {0, 500000};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    XIGrabModifiers wanted = modifiers;
    const int failed = XIGrabKeycode(display, keyboard, space, root, XIGrabModeAsync, XIGrabModeAsync, False, &mask,
                                     1, &wanted);
    if (failed > 0) return 0;
    XIUngrabKeycode(display, keyboard, space, root, 1, &modifiers);
    XSync(display, False);
    clock_gettime(CLOCK_MONOTONIC, &now);
    if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > timeoutMs) return 1;
    nanosleep(&pause, NULL);
  }
}
