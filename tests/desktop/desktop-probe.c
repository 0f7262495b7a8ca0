/* Waits until a piece of the test desktop is up on $DISPLAY, by watching the
 * root window instead of sleeping:
 *   desktop-probe wm     SECONDS   an EWMH window manager announced itself
 *   desktop-probe tray   SECONDS   a system tray owns _NET_SYSTEM_TRAY_S<screen>
 *   desktop-probe nested SECONDS   (on the outer display of a nested desktop)
 *                                  the window of the desktop's X server is up
 *                                  and has the keyboard focus, the pointer
 *                                  parked in the screen's corner
 * Exits 0 when ready, 1 on time-out, 2 when the display cannot be opened. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Window windowProperty(Display* d, Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = NULL;
  Window result = None;
  if (XGetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    result = (Window)((unsigned long*)data)[0];
  }
  if (data) XFree(data);
  return result;
}

static int ignoreErrors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

/* EWMH: the root's _NET_SUPPORTING_WM_CHECK names a window that names itself. */
static int wmReady(Display* d, Window root) {
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const Window w = windowProperty(d, root, check);
  return w != None && windowProperty(d, w, check) == w;
}

static int trayReady(Display* d, Window root) {
  (void)root;
  char name[64];
  snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(d));
  return XGetSelectionOwner(d, XInternAtom(d, name, False)) != None;
}

/* The nested desktop's window: a viewable top-level window of class Xephyr. */
static Window xephyrWindow(Display* d, Window root) {
  Window rootReturn = None, parent = None, *children = NULL, found = None;
  unsigned count = 0;
  if (!XQueryTree(d, root, &rootReturn, &parent, &children, &count)) return None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    XWindowAttributes attributes;
    XClassHint hint = {NULL, NULL};
    if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable &&
        XGetClassHint(d, children[i], &hint) && hint.res_class && strcmp(hint.res_class, "Xephyr") == 0) {
      found = children[i];
    }
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  if (children) XFree(children);
  return found;
}

/* Nothing else runs on the outer display: the focus stays where it is put,
 * and the pointer, off the window where the screen is larger, moves nothing
 * inside. */
static int nestedReady(Display* d, Window root) {
  const Window w = xephyrWindow(d, root);
  if (w == None) return 0;
  XWarpPointer(d, None, root, 0, 0, 0, 0, DisplayWidth(d, DefaultScreen(d)) - 1,
               DisplayHeight(d, DefaultScreen(d)) - 1);
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus == w;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  const int nested = argc == 3 && strcmp(argv[1], "nested") == 0;
  if (argc != 3 || (strcmp(argv[1], "wm") != 0 && strcmp(argv[1], "tray") != 0 && !nested)) {
    fprintf(stderr, "usage: %s wm|tray|nested SECONDS\n", argv[0]);
    return 2;
  }
  int (*ready)(Display*, Window) = nested ? nestedReady : strcmp(argv[1], "wm") == 0 ? wmReady : trayReady;
  const double deadline = now() + atof(argv[2]);
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "desktop-probe: cannot open display\n");
    return 2;
  }
  /* The check window may vanish between two requests while a manager starts. */
  XSetErrorHandler(ignoreErrors);
  const Window root = DefaultRootWindow(d);
  /* Property changes announce the window manager; the tray's MANAGER message
   * goes to the root with StructureNotifyMask; the nested desktop's window
   * maps as the root's child. */
  XSelectInput(d, root, nested ? SubstructureNotifyMask : PropertyChangeMask | StructureNotifyMask);
  for (;;) {
    if (ready(d, root)) {
      XCloseDisplay(d);
      return 0;
    }
    const double left = deadline - now();
    if (left <= 0) break;
    struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
    if (!XPending(d)) poll(&p, 1, (int)(left * 1000) + 1);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
    }
  }
  XCloseDisplay(d);
  return 1;
}
