/* Waits until another client holds a passive grab of the Space key on the
 * root window (the app's hold leader is live), then exits 0; exits 1 after
 * the time-out given in milliseconds. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int refused;
static int onError(Display* display, XErrorEvent* event) {
  (void)display;
  if (event->error_code == BadAccess) refused = 1;
  return 0;
}

int main(int argc, char** argv) {
  const long timeoutMs = argc > 1 ? atol(argv[1]) : 30000;
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  XSetErrorHandler(onError);
  const KeyCode space = XKeysymToKeycode(display, XStringToKeysym("space"));
  const Window root = DefaultRootWindow(display);
  struct timespec start, now, pause = {0, 500000};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    refused = 0;
    XGrabKey(display, space, 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (refused) return 0;
    XUngrabKey(display, space, 0, root);
    XSync(display, False);
    clock_gettime(CLOCK_MONOTONIC, &now);
    if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > timeoutMs) return 1;
    nanosleep(&pause, NULL);
  }
}
