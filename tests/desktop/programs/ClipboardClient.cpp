// A second clipboard client for the paste steps.
//   clipboard-client --own TEXT   takes the clipboard with TEXT (the user's
//                                 copy) and serves it; prints "owned WINDOW",
//                                 "served TARGET" for each request, and "lost"
//                                 and ends when another client takes it
//   clipboard-client --own-primary TEXT   the same with the PRIMARY selection
//   clipboard-client --own-png    the same with a small picture, offered only
//                                 as image/png
//   clipboard-client --print-primary      prints the PRIMARY selection's text
//   clipboard-client --manager    fetches the clipboard's text the moment it
//                                 changes hands, as clipboard managers do;
//                                 prints each text fetched on a line
//   clipboard-client --filling-manager   fetches what the clipboard offers
//                                 (its text, an image/png) each time it changes
//                                 hands, and takes an emptied clipboard over at
//                                 once with what it fetched last, as some
//                                 desktops' managers do; prints each text
//                                 fetched on a line, a picture as
//                                 "image/png SIZE bytes", and "took over
//                                 CLIPBOARD" when it takes the clipboard over
//   clipboard-client --filling-manager-primary   the same for the clipboard
//                                 and the PRIMARY selection, as a manager that
//                                 keeps both does ("took over PRIMARY")
//   clipboard-client --print      prints the clipboard's text
//   clipboard-client --print-png  prints the clipboard's image/png bytes
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A 1x1 PNG picture: the bytes --own-png serves.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xdf, 0xc0, 0x00, 0x00, 0x04, 0x01, 0x01, 0x80, 0xc5,
    0x2a, 0x18, 0x5d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// What a selection's owner offers: each target and its bytes.
using Contents = std::map<Atom, std::string>;

Window makeWindow(Display* display) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  return window;
}

// Serves `contents` to a client that asked the selection's owner for it; text
// held as UTF8_STRING is offered as STRING too.
void serve(Display* display, const XSelectionRequestEvent& request, const Contents& contents) {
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
  const auto text = contents.find(utf8);
  const auto held = request.target == XA_STRING ? text : contents.find(request.target);
  if (request.target == targets) {
    std::vector<Atom> offered{targets};
    for (const auto& [target, data] : contents) offered.push_back(target);
    if (text != contents.end()) offered.push_back(XA_STRING);
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
    answer.property = property;
  } else if (held != contents.end()) {
    XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(held->second.data()), int(held->second.size()));
    answer.property = property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
  XFlush(display);
}

int own(Display* display, const char* selection, const Contents& contents) {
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
    if (e.type == SelectionRequest) {
      serve(display, e.xselectionrequest, contents);
      char* name = XGetAtomName(display, e.xselectionrequest.target);
      std::printf("served %s\n", name ? name : "?");
      std::fflush(stdout);
      if (name) XFree(name);
    }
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

// The targets a window was sent in `property` (an ATOM list), which is deleted.
std::vector<Atom> takeTargets(Display* display, Window window, Atom property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, property, 0, 1024, True, XA_ATOM, &type, &format, &count, &after, &data);
  std::vector<Atom> targets;
  // Xlib hands 32-bit items over as longs.
  if (data && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    targets.assign(atoms, atoms + count);
  }
  if (data) XFree(data);
  return targets;
}

// Prints the selection converted to `target`, bytes as sent.
int print(Display* display, Atom selection, Atom target) {
  const Window window = makeWindow(display);
  const Atom property = XInternAtom(display, "CLIPBOARD_CLIENT", False);
  XConvertSelection(display, selection, target, property, window, CurrentTime);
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

// A manager that fills an emptied selection: told of every change of owner
// (XFixes), it asks each new owner what it offers and fetches the text and
// an image/png, and when the selection is left without an owner it takes it
// over with what it fetched last.
int fill(Display* display, const std::vector<const char*>& names) {
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(display, &eventBase, &errorBase)) return 1;
  const Window window = makeWindow(display);
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom png = XInternAtom(display, "image/png", False);
  struct Watched {
    const char* name;
    Atom selection;
    Contents held;      // served once the selection is taken over
    Contents fetching;  // from the owner being asked
    std::vector<Atom> waiting;
  };
  std::vector<Watched> watched;
  for (const char* name : names) watched.push_back({name, XInternAtom(display, name, False), {}, {}, {}});
  // Each selection and target is fetched into a property of its own.
  const auto property = [&](const Watched& w, Atom target) {
    char* targetName = XGetAtomName(display, target);
    const std::string name = std::string("CLIPBOARD_CLIENT_") + w.name + "_" + (targetName ? targetName : "");
    if (targetName) XFree(targetName);
    return XInternAtom(display, name.c_str(), False);
  };
  const auto ask = [&](Watched& w) {
    w.fetching.clear();
    w.waiting = {targets};
    XConvertSelection(display, w.selection, targets, property(w, targets), window, CurrentTime);
  };
  // Once every target asked for has answered, what was fetched is held.
  const auto settle = [&](Watched& w) {
    if (!w.waiting.empty() || w.fetching.empty()) return;
    w.held = w.fetching;
    for (const auto& [target, data] : w.held) {
      if (target == utf8) std::printf("%s\n", data.c_str());
      else std::printf("image/png %zu bytes\n", data.size());
    }
    std::fflush(stdout);
  };
  for (Watched& w : watched) {
    XFixesSelectSelectionInput(display, window, w.selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    if (XGetSelectionOwner(display, w.selection) != None) ask(w);
  }
  std::printf("managing\n");
  std::fflush(stdout);
  const auto find = [&](Atom selection) {
    return std::find_if(watched.begin(), watched.end(), [&](const Watched& w) { return w.selection == selection; });
  };
  for (XEvent e;;) {
    XNextEvent(display, &e);
    if (e.type == eventBase + XFixesSelectionNotify) {
      const auto& change = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
      const auto w = find(change.selection);
      if (w == watched.end() || change.owner == window) continue;
      if (change.owner != None) {
        ask(*w);
      } else if (!w->held.empty()) {
        XSetSelectionOwner(display, w->selection, window, CurrentTime);
        std::printf("took over %s\n", w->name);
        std::fflush(stdout);
      }
    } else if (e.type == SelectionNotify) {
      const auto w = find(e.xselection.selection);
      const Atom target = e.xselection.target;
      if (w == watched.end() || std::find(w->waiting.begin(), w->waiting.end(), target) == w->waiting.end()) continue;
      w->waiting.erase(std::find(w->waiting.begin(), w->waiting.end(), target));
      if (target == targets) {
        // An owner that does not list its targets is asked for text.
        const std::vector<Atom> offered = e.xselection.property == None
                                              ? std::vector<Atom>{utf8}
                                              : takeTargets(display, window, e.xselection.property);
        for (const Atom wanted : {utf8, png}) {
          if (std::find(offered.begin(), offered.end(), wanted) == offered.end()) continue;
          w->waiting.push_back(wanted);
          XConvertSelection(display, w->selection, wanted, property(*w, wanted), window, CurrentTime);
        }
      } else if (e.xselection.property != None) {
        w->fetching[target] = takeText(display, window, e.xselection.property);
      }
      settle(*w);
    } else if (e.type == SelectionRequest) {
      const auto w = find(e.xselectionrequest.selection);
      serve(display, e.xselectionrequest, w != watched.end() ? w->held : Contents{});
    }
  }
}

int run(Display* display, int argc, char** argv) {
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom png = XInternAtom(display, "image/png", False);
  const auto is = [&](const char* option) { return argc == 2 && std::strcmp(argv[1], option) == 0; };
  if (argc == 3 && std::strcmp(argv[1], "--own") == 0) return own(display, "CLIPBOARD", {{utf8, argv[2]}});
  if (argc == 3 && std::strcmp(argv[1], "--own-primary") == 0) return own(display, "PRIMARY", {{utf8, argv[2]}});
  if (is("--own-png")) {
    return own(display, "CLIPBOARD", {{png, std::string(reinterpret_cast<const char*>(kPng), sizeof kPng)}});
  }
  if (is("--print-primary")) return print(display, XA_PRIMARY, utf8);
  if (is("--print")) return print(display, clipboard, utf8);
  if (is("--print-png")) return print(display, clipboard, png);
  if (is("--manager")) return manage(display);
  if (is("--filling-manager")) return fill(display, {"CLIPBOARD"});
  if (is("--filling-manager-primary")) return fill(display, {"CLIPBOARD", "PRIMARY"});
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int status = run(display, argc, argv);
  XCloseDisplay(display);
  return status;
}
