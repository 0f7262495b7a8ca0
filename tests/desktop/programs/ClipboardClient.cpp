// A second clipboard client for the paste steps.
//   clipboard-client --own TEXT   takes the clipboard with TEXT (the user's
//                                 copy) and serves it; prints "owned WINDOW",
//                                 and "lost" and ends when another client takes it
//   clipboard-client --own-primary TEXT   the same with the PRIMARY selection
//   clipboard-client --print-primary      prints the PRIMARY selection's text
//   clipboard-client --manager    fetches the clipboard's text the moment it
//                                 changes hands, as clipboard managers do;
//                                 prints each text fetched on a line
//   clipboard-client --filling-manager   the same, and takes an emptied
//                                 clipboard over at once with the text it
//                                 fetched last, as some desktops' managers
//                                 do; prints "took over" when it does
//   clipboard-client --print      prints the clipboard's text
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

Window makeWindow(Display* display) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  return window;
}

// Serves `text` to a client that asked the selection's owner for it.
void serve(Display* display, const XSelectionRequestEvent& request, const char* text) {
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XSelectionEvent answer{};
  answer.type = SelectionNotify;
  answer.requestor = request.requestor;
  answer.selection = request.selection;
  answer.target = request.target;
  answer.time = request.time;
  answer.property = None;
  const Atom property = request.property != None ? request.property : request.target;
  if (request.target == targets) {
    const Atom offered[] = {targets, utf8, XA_STRING};
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 3);
    answer.property = property;
  } else if (request.target == utf8 || request.target == XA_STRING) {
    XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), int(std::strlen(text)));
    answer.property = property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
  XFlush(display);
}

int own(Display* display, const char* selection, const char* text) {
  const Window window = makeWindow(display);
  const Atom clipboard = XInternAtom(display, selection, False);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  if (XGetSelectionOwner(display, clipboard) != window) return 1;
  std::printf("owned %lu\n", window);
  std::fflush(stdout);
  for (XEvent e;;) {
    XNextEvent(display, &e);
    if (e.type == SelectionClear) {
      std::printf("lost\n");
      std::fflush(stdout);
      return 0;
    }
    if (e.type == SelectionRequest) serve(display, e.xselectionrequest, text);
  }
}

// The converted selection a window was sent in `property`, which is deleted.
std::string takeText(Display* display, Window window, Atom property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count, &after,
                     &data);
  std::string text = data ? std::string(reinterpret_cast<const char*>(data), count) : std::string();
  if (data) XFree(data);
  return text;
}

int print(Display* display, Atom selection) {
  const Window window = makeWindow(display);
  const Atom property = XInternAtom(display, "CLIPBOARD_CLIENT", False);
  XConvertSelection(display, selection, XInternAtom(display, "UTF8_STRING", False), property, window, CurrentTime);
  for (XEvent e;;) {
    XNextEvent(display, &e);
    if (e.type != SelectionNotify) continue;
    if (e.xselection.property == None) return 1;
    const std::string text = takeText(display, window, property);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
  }
}

int manage(Display* display) {
  const Window window = makeWindow(display);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "CLIPBOARD_CLIENT", False);
  std::printf("managing\n");
  std::fflush(stdout);
  Window owner = None;
  while (true) {
    // Looked at every 2 ms: a new owner is asked at once.
    const Window now = XGetSelectionOwner(display, clipboard);
    if (now != owner) {
      owner = now;
      if (owner != None && owner != window) XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    }
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type != SelectionNotify || e.xselection.property == None) continue;
      std::printf("%s\n", takeText(display, window, property).c_str());
      std::fflush(stdout);
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 2);
  }
}

// A manager that fills an emptied clipboard: told of every change of owner
// (XFixes), it fetches each new owner's text, and when the clipboard is left
// without an owner it takes it over with the text it fetched last.
int fill(Display* display) {
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(display, &eventBase, &errorBase)) return 1;
  const Window window = makeWindow(display);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "CLIPBOARD_CLIENT", False);
  XFixesSelectSelectionInput(display, window, clipboard,
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  if (XGetSelectionOwner(display, clipboard) != None) {
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
  }
  std::printf("managing\n");
  std::fflush(stdout);
  std::string held;
  for (XEvent e;;) {
    XNextEvent(display, &e);
    if (e.type == eventBase + XFixesSelectionNotify) {
      const auto& change = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
      if (change.owner == window) continue;
      if (change.owner != None) {
        XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
      } else if (!held.empty()) {
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        std::printf("took over\n");
        std::fflush(stdout);
      }
    } else if (e.type == SelectionNotify && e.xselection.property != None) {
      held = takeText(display, window, property);
      std::printf("%s\n", held.c_str());
      std::fflush(stdout);
    } else if (e.type == SelectionRequest) {
      serve(display, e.xselectionrequest, held.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  if (argc == 3 && std::strcmp(argv[1], "--own") == 0) return own(display, "CLIPBOARD", argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--own-primary") == 0) return own(display, "PRIMARY", argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--print-primary") == 0) return print(display, XA_PRIMARY);
  if (argc == 2 && std::strcmp(argv[1], "--print") == 0) return print(display, XInternAtom(display, "CLIPBOARD", False));
  if (argc == 2 && std::strcmp(argv[1], "--manager") == 0) return manage(display);
  if (argc == 2 && std::strcmp(argv[1], "--filling-manager") == 0) return fill(display);
  return 2;
}
