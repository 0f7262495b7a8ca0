/*
 * Lists, selects and reports keyboard layouts by pairing the layout and variant lists in a root
 * window property with the XKB group names. A source's position in the list is used as its group
 * number, both when locking a group and when naming the current one. The configuration is read
 * anew on each request, under the shared connection's mutex.
 */
#include "platform/linux/XkbInputSources.h"

#include <QStringList>

#include "platform/linux/X11Connection.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::linux_x11 {
namespace {

// _XKB_RULES_NAMES: rules, model, layouts, variants, options, each ended by a NUL.
QStringList rulesNames(Display* display) {
  // True means the atom is not created: if it does not exist, no property can carry it.
  const Atom atom = XInternAtom(display, "_XKB_RULES_NAMES", True);
  if (atom == None) return {};
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  QStringList fields;
  if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, XA_STRING, &type, &format, &count,
                         &after, &data) == Success && data && format == 8) {
    // The split keeps empty fields, so positions hold: "evdev", "pc105", "us,de", ",nodeadkeys"
    // puts the layouts at 2 and the variants at 3.
    fields = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count)).split(QChar(0));
  }
  if (data) XFree(data);
  return fields;
}

struct Groups {
  QStringList ids;
  QStringList names;
};

Groups readGroups(Display* display) {
  Groups groups;
  const QStringList rules = rulesNames(display);
  // value() gives an empty string for a missing field, so an unreadable property ends in no ids.
  groups.ids = XkbInputSources::sourceIDs(rules.value(2), rules.value(3));
  XkbDescPtr keyboard = XkbAllocKeyboard();
  if (!keyboard) return groups;
  if (XkbGetNames(display, XkbGroupNamesMask, keyboard) == Success && keyboard->names) {
    for (int i = 0; i < XkbNumKbdGroups && i < groups.ids.size(); ++i) {
      const Atom name = keyboard->names->groups[i];
      char* text = name != None ? XGetAtomName(display, name) : nullptr;
      // A group without a name still adds an empty string, which keeps names and ids at the same
      // index.
      groups.names << (text ? QString::fromUtf8(text) : QString());
      if (text) XFree(text);
    }
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return groups;
}

}  // namespace

QStringList XkbInputSources::sourceIDs(const QString& layouts, const QString& variants) {
  QStringList ids;
  const QStringList layoutList = layouts.split(QLatin1Char(','));
  const QStringList variantList = variants.split(QLatin1Char(','));
  for (qsizetype i = 0; i < layoutList.size() && i < XkbNumKbdGroups; ++i) {
    const QString layout = layoutList[i].trimmed();
    // Splitting an empty string gives one empty item, which must not become a source.
    if (layout.isEmpty()) continue;
    const QString variant = variantList.value(i).trimmed();
    ids << (variant.isEmpty() ? layout : layout + QLatin1Char('(') + variant + QLatin1Char(')'));
  }
  return ids;
}

std::vector<InputSourceInfo> XkbInputSources::enabledKeyboardSources() {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return {};
  const Groups groups = readGroups(display);
  std::vector<InputSourceInfo> sources;
  for (qsizetype i = 0; i < groups.ids.size(); ++i) {
    // Names may be fewer than ids, or empty; the id then serves as the name.
    const QString name = groups.names.value(i);
    sources.push_back(InputSourceInfo{groups.ids[i], name.isEmpty() ? groups.ids[i] : name, QString()});
  }
  return sources;
}

bool XkbInputSources::select(const QString& id) {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return false;
  const qsizetype group = readGroups(display).ids.indexOf(id);
  if (group < 0) return false;
  if (!XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(group))) return false;
  // Waits until the server has processed the lock request, so it is not left in Xlib's output
  // buffer.
  XSync(display, False);
  return true;
}

QString XkbInputSources::currentSourceID() {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return {};
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return {};
  // Empty when the group lies beyond the configured layouts.
  return readGroups(display).ids.value(state.group);
}

}  // namespace platform::linux_x11
