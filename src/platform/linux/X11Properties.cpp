/*
 * Reads window properties and turns them into Qt and standard containers, copying the values out
 * before Xlib's buffers are freed. The window and atom list readers are thin wrappers that fix the
 * type and the item limit of the general list reader. A property that is absent or of an
 * unexpected type comes back as an empty result, not as an error.
 */
#include "platform/linux/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace platform::linux_x11 {

std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name) {
  // True asks only for an atom that already exists: a name nobody has interned cannot be a
  // property of any window, so the read can end here.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return std::nullopt;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atom, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success || !data || count == 0) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib delivers 32-bit items as an array of long, 64 bits each on LP64 systems, hence the
  // pointer type. A property in 8-bit or 16-bit format yields 0, not nullopt.
  const unsigned long value = format == 32 ? *reinterpret_cast<unsigned long*>(data) : 0;
  XFree(data);
  return value;
}

std::vector<unsigned long> longListProperty(Display* display, Window window, const char* name, Atom itemType,
                                            long maxItems) {
  std::vector<unsigned long> out;
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return out;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // On a type mismatch the server returns no items, so the list stays empty. A property longer
  // than maxItems is cut off there.
  if (XGetWindowProperty(display, window, atom, 0, maxItems, False, itemType, &type, &format, &count, &after, &data) ==
          Success && data && format == 32) {
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

std::vector<Window> windowListProperty(Display* display, const char* name) {
  return longListProperty(display, DefaultRootWindow(display), name, XA_WINDOW, 65536);
}

std::vector<Atom> atomListProperty(Display* display, Window window, const char* name) {
  return longListProperty(display, window, name, XA_ATOM, 1024);
}

std::optional<QString> windowTitle(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", True);
  if (utf8 != None && netName != None) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4096 bytes of title are read. A title that is
    // present but empty is still returned, without trying WM_NAME.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 8 && type == utf8) {
      const QString title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
      XFree(data);
      return title;
    }
    if (data) XFree(data);
  }
  XTextProperty text{};
  if (!XGetWMName(display, window, &text) || !text.value) return std::nullopt;
  // Stays empty if the conversion fails. A positive result only counts characters that could not
  // be converted, so it is accepted along with Success.
  std::optional<QString> title;
  char** list = nullptr;
  int items = 0;
  // WM_NAME may be Latin-1 (STRING) or in the compound-text encoding.
  if (Xutf8TextPropertyToTextList(display, &text, &list, &items) >= Success && list && items > 0) {
    title = QString::fromUtf8(list[0]);
  }
  if (list) XFreeStringList(list);
  XFree(text.value);
  return title;
}

QString windowClass(Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return {};
  const QString cls = hint.res_class ? QString::fromLocal8Bit(hint.res_class) : QString();
  // Xlib allocates the two strings separately, so each is freed by itself, after the class has
  // been copied into the QString.
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return cls;
}

}  // namespace platform::linux_x11
