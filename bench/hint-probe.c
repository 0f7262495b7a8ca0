/* Holds Space through XTest and measures the time until the app's hint window
 * ("Orvane Hints") is mapped and viewable, then releases Space and waits until
 * it is gone; ROUNDS times. Prints one line per round in milliseconds:
 *   hint-probe [ROUNDS] [TIMEOUT_MS]
 * Exits 1 when the window does not show (or does not go) within the time-out. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int named(Display* display, Window window, Atom netName, Atom utf8) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = NULL;
  int match = 0;
  if (XGetWindowProperty(display, window, netName, 0, 64, False, utf8, &type, &format, &items, &after, &data) ==
          Success &&
      data) {
    match = items == strlen("Orvane Hints") && memcmp(data, "Orvane Hints", items) == 0;
    XFree(data);
  }
  return match;
}

/* Whether a viewable window named "Orvane Hints" is below `window`. */
static int hintShowing(Display* display, Window window, Atom netName, Atom utf8) {
  if (named(display, window, netName, utf8)) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
  }
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  int found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = hintShowing(display, children[i], netName, utf8);
    if (children) XFree(children);
  }
  return found;
}

static int waitUntil(Display* display, int showing, long timeoutMs, double* elapsed) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const double start = nowMs();
  const struct timespec pause = {0, 250000};
  for (;;) {
    if (hintShowing(display, DefaultRootWindow(display), netName, utf8) == showing) {
      *elapsed = nowMs() - start;
      return 1;
    }
    if (nowMs() - start > timeoutMs) return 0;
    nanosleep(&pause, NULL);
  }
}

/* Windows come and go during the walk: an error about one that just went
 * away is an answer, not a reason to exit. */
static int ignoreError(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 5;
  const long timeoutMs = argc > 2 ? atol(argv[2]) : 10000;
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  XSetErrorHandler(ignoreError);
  const KeyCode space = XKeysymToKeycode(display, XStringToKeysym("space"));
  for (int round = 0; round < rounds; ++round) {
    double shown = 0, gone = 0;
    XTestFakeKeyEvent(display, space, True, CurrentTime);
    XFlush(display);
    const int ok = waitUntil(display, 1, timeoutMs, &shown);
    XTestFakeKeyEvent(display, space, False, CurrentTime);
    XFlush(display);
    if (!ok) {
      fprintf(stderr, "hint-probe: no hint window within %ld ms\n", timeoutMs);
      return 1;
    }
    if (!waitUntil(display, 0, timeoutMs, &gone)) {
      fprintf(stderr, "hint-probe: the hint window stayed after Space went up\n");
      return 1;
    }
    printf("%.1f\n", shown);
    fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
