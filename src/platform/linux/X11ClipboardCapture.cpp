/*
 * Copies the current contents of an X selection into memory by acting as an ordinary pasting
 * client. A capture is queued on the worker, which opens a fresh connection with a hidden window,
 * asks the selection's owner for its list of targets, picks the ones worth reading and converts
 * them one after another. Each conversion arrives as a property on that window, whole or in steps,
 * and is added to the result if it fits what remains of the byte budget. One deadline covers the
 * waits of the whole capture, and formats read before it passes are kept. The result goes back to
 * the main thread through a queued call.
 */
#include "platform/linux/X11ClipboardCapture.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include <poll.h>
#include <xcb/xcb.h>

namespace platform::linux_x11 {

namespace {

// A reply that frees itself.
template <typename T>
struct Reply {
  // xcb allocates replies with malloc, hence free rather than delete. Null stands for a failed
  // request, so callers test the reply before using it.
  T* p = nullptr;
  explicit Reply(T* reply) : p(reply) {}
  ~Reply() { std::free(p); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

class Session {
 public:
  explicit Session(QDeadlineTimer deadline) : m_deadline(deadline) {
    int screenNumber = 0;
    m_c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_c)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
    // The display name may select a screen: with ":0.1" the number is 1 and the iterator moves on
    // once.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.data) return;
    m_window = xcb_generate_id(m_c);
    // Without this mask the server would not report property changes, and waitForNewValue could
    // never see a step arrive.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The window is never mapped. It only gives the owner a place to put converted data.
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    m_ok = true;
  }
  ~Session() {
    if (m_window) xcb_destroy_window(m_c, m_window);
    // xcb_connect returns an object even when connecting failed, so it is released on every path.
    xcb_disconnect(m_c);
  }
  bool ok() const { return m_ok && !xcb_connection_has_error(m_c); }
  bool expired() const { return m_deadline.hasExpired(); }

  xcb_atom_t atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }

  std::vector<QByteArray> atomNames(const std::vector<xcb_atom_t>& atoms) {
    // All requests go out before the first reply is read, which costs about one round trip instead
    // of one per atom. The result keeps the order and length of the input, with an empty name
    // where a lookup failed, so both lists share an index.
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (xcb_atom_t a : atoms) cookies.push_back(xcb_get_atom_name(m_c, a));
    std::vector<QByteArray> names;
    for (auto cookie : cookies) {
      Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(m_c, cookie, nullptr));
      names.push_back(reply ? QByteArray(xcb_get_atom_name_name(reply.p), xcb_get_atom_name_name_length(reply.p))
                            : QByteArray());
    }
    return names;
  }

  bool hasOwner(xcb_atom_t selection) {
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr));
    return reply && reply->owner != XCB_NONE;
  }

  // Asks the owner to convert the selection to `target` into `property` of
  // our window; the property then holding it, or nothing when refused.
  bool convert(xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property) {
    // Clears what an earlier conversion left, so that old data cannot pass for the new answer.
    xcb_delete_property(m_c, m_window, property);
    xcb_convert_selection(m_c, m_window, selection, target, property, XCB_CURRENT_TIME);
    xcb_flush(m_c);
    bool answered = false, converted = false;
    waitFor([&](xcb_generic_event_t* event) {
      // The owner answers through SendEvent, which sets the top bit of the type; the mask removes
      // it so that the comparison matches.
      if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
      const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
      // A late answer to an earlier conversion that timed out names another target and is passed
      // over.
      if (notify->requestor != m_window || notify->selection != selection || notify->target != target) return false;
      answered = true;
      converted = notify->property != XCB_NONE;
      return true;
    });
    return answered && converted;
  }

  struct Property {
    xcb_atom_t type = XCB_NONE;
    QByteArray data;
  };
  // The property's size in bytes and type, without reading it.
  std::optional<std::pair<xcb_atom_t, std::uint32_t>> peek(xcb_atom_t property) {
    // A read of length zero returns no data, but reports the type and, in bytes_after, the full
    // size.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    if (!reply) return std::nullopt;
    return std::make_pair(reply->type, reply->bytes_after);
  }
  // Reads the whole property and, unless asked to keep it, deletes it.
  std::optional<Property> take(xcb_atom_t property, std::uint32_t bytes, bool keep = false) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, keep ? 0 : 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, (bytes + 3) / 4 + 1),
        nullptr));
    if (!reply) return std::nullopt;
    Property p;
    p.type = reply->type;
    const int units = xcb_get_property_value_length(reply.p);
    p.data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.p)), units);
    xcb_flush(m_c);
    return p;
  }
  // Waits for the owner to write the next INCR chunk into the property.
  bool waitForNewValue(xcb_atom_t property) {
    return waitFor([&](xcb_generic_event_t* event) {
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
      const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
      // Deleting a property raises the same event with another state, so our own deletions are not
      // taken for new data.
      return notify->window == m_window && notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE;
    });
  }
  void deleteProperty(xcb_atom_t property) {
    xcb_delete_property(m_c, m_window, property);
    xcb_flush(m_c);
  }

 private:
  // Reads events until `match` takes one or the deadline passes.
  template <typename Match>
  bool waitFor(Match match) {
    while (true) {
      // Events may already sit in xcb's queue after a reply was read, where poll on the socket
      // would not notice them, so the queue is emptied before sleeping. Events that do not match
      // are dropped for good.
      while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
        const bool matched = match(event);
        std::free(event);
        if (matched) return true;
      }
      if (xcb_connection_has_error(m_c) || m_deadline.hasExpired()) return false;
      // Waits at least 1 ms, as a remaining time of 0 would spin and a negative one would block
      // without limit.
      pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
      ::poll(&fd, 1, int(std::max<qint64>(1, m_deadline.remainingTime())));
    }
  }

  // Set once per session, so time spent on one format is no longer there for the next.
  QDeadlineTimer m_deadline;
  xcb_connection_t* m_c = nullptr;
  xcb_window_t m_window = 0;
  bool m_ok = false;
};

// The selection protocol's own targets and the text's other names: never data.
bool isTextAlias(const QByteArray& name) {
  return name == "UTF8_STRING" || name == "STRING" || name == "TEXT" || name == "COMPOUND_TEXT" ||
         name.startsWith("text/plain");
}

}  // namespace

X11ClipboardCapture::X11ClipboardCapture() : m_worker(std::make_unique<common::SerialQueue>("clipboard-capture")) {}

// The worker goes while m_context still exists, because a running capture posts its result to it.
X11ClipboardCapture::~X11ClipboardCapture() { m_worker.reset(); }

void X11ClipboardCapture::capture(Bounds bounds, std::function<void(ClipboardContents)> done) {
  QObject* context = &m_context;
  m_worker->async([context, bounds, done = std::move(done)]() mutable {
    ClipboardContents contents = captureNow(bounds);
    // Queued to the main thread; dropped when the context is gone by then.
    QMetaObject::invokeMethod(
        context, [done = std::move(done), contents = std::move(contents)] { done(contents); }, Qt::QueuedConnection);
  });
}

ClipboardContents X11ClipboardCapture::captureNow(Bounds bounds) {
  ClipboardContents contents;
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return contents;
  Session x(QDeadlineTimer(bounds.time));
  if (!x.ok()) return contents;
  const xcb_atom_t clipboard = x.atom(bounds.primarySelection ? "PRIMARY" : "CLIPBOARD");
  const xcb_atom_t targetsAtom = x.atom("TARGETS");
  const xcb_atom_t incr = x.atom("INCR");
  const xcb_atom_t property = x.atom("ORVANE_CLIPBOARD_CAPTURE");
  // A transfer left unfinished (too large) may still write to its property:
  // each format has a property of its own.
  const auto propertyFor = [&](std::size_t index) {
    return x.atom(QByteArrayLiteral("ORVANE_CLIPBOARD_CAPTURE_") + QByteArray::number(qulonglong(index)));
  };
  if (!x.hasOwner(clipboard)) return contents;

  // What the owner offers.
  if (!x.convert(clipboard, targetsAtom, property)) {
    // A refusal in time counts as a complete capture of nothing; running out of time does not.
    contents.complete = !x.expired();
    return contents;
  }
  const auto offered = x.take(property, 64 * 1024);
  if (!offered) return contents;
  std::vector<xcb_atom_t> targets;
  // Each atom takes four bytes, and an incomplete one at the end is ignored: 10 bytes give two
  // atoms.
  for (int i = 0; i + 4 <= offered->data.size(); i += 4) {
    xcb_atom_t atom;
    std::memcpy(&atom, offered->data.constData() + i, 4);
    targets.push_back(atom);
  }
  const std::vector<QByteArray> names = x.atomNames(targets);

  // What to read, text first: one text, the MIME formats, one image.
  struct Wanted {
    // What the owner is asked for and the name the data is stored under can differ: UTF8_STRING is
    // stored as text/plain.
    xcb_atom_t target;
    QString format;
    bool latin1 = false;
  };
  std::vector<Wanted> wanted;
  std::map<QByteArray, xcb_atom_t> byName;
  for (std::size_t i = 0; i < targets.size(); ++i) byName.emplace(names[i], targets[i]);
  const auto asked = [&bounds](const QString& format) {
    return bounds.formats.isEmpty() || bounds.formats.contains(format);
  };
  // Listed by preference; the first one offered ends the search, so text is converted once.
  for (const char* text : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
    if (!asked(QStringLiteral("text/plain"))) break;
    if (const auto it = byName.find(text); it != byName.end()) {
      // STRING is Latin-1 by convention, so it is marked for conversion to UTF-8 after reading.
      wanted.push_back(Wanted{it->second, QStringLiteral("text/plain"), std::strcmp(text, "STRING") == 0});
      break;
    }
  }
  std::optional<Wanted> image;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const QString name = QString::fromLatin1(names[i]);
    if (isTextAlias(names[i])) continue;
    if (!bounds.formats.isEmpty()) {
      // Only what was asked for, readable or not as data to write back.
      if (bounds.formats.contains(name)) wanted.push_back(Wanted{targets[i], name, false});
      continue;
    }
    if (!ClipboardCapture::isRestorableFormat(name)) continue;
    if (name.startsWith(QLatin1String("image/"))) {
      // Owners offer one picture in many encodings, each a full conversion: take one.
      if (!image || (name == QLatin1String("image/png") && image->format != name)) image = Wanted{targets[i], name, false};
      continue;
    }
    if (std::none_of(wanted.begin(), wanted.end(), [&](const Wanted& w) { return w.format == name; })) {
      wanted.push_back(Wanted{targets[i], name, false});
    }
  }
  // Added last, so that a big picture cannot use up the budget before text and the other formats.
  if (image) wanted.push_back(*image);

  // Shared by all formats: with 1000 bytes and a text of 300, an image of 800 is left out and the
  // result marked incomplete.
  qint64 left = bounds.bytes;
  for (std::size_t index = 0; index < wanted.size(); ++index) {
    const Wanted& w = wanted[index];
    if (x.expired()) {
      contents.complete = false;
      break;
    }
    const xcb_atom_t property = propertyFor(index);
    if (!x.convert(clipboard, w.target, property)) {
      // A format the owner refuses is merely skipped; only a timeout here makes the capture
      // incomplete.
      if (x.expired()) contents.complete = false;
      continue;
    }
    const auto shape = x.peek(property);
    if (!shape) continue;
    QByteArray data;
    bool ok = true;
    if (shape->first == incr) {
      // A large value comes in steps: each deletion of the property asks for the next.
      const auto header = x.take(property, shape->second, /*keep=*/true);
      std::uint32_t announced = 0;
      if (header && header->data.size() >= 4) std::memcpy(&announced, header->data.constData(), 4);
      if (qint64(announced) > left) {
        // Not started: the owner gives up on its own once nobody reads.
        contents.complete = false;
        continue;
      }
      x.deleteProperty(property);  // asks for the first step
      while (true) {
        // The notice for the INCR header was already consumed while convert waited for its answer,
        // so the first one seen here belongs to the first step.
        if (!x.waitForNewValue(property)) {
          ok = false;
          break;
        }
        const auto size = x.peek(property);
        // Taking the chunk also deletes it, which tells the owner to write the next.
        const auto chunk = size ? x.take(property, size->second) : std::nullopt;
        if (!chunk) {
          ok = false;
          break;
        }
        if (chunk->data.isEmpty()) break;  // the end
        data += chunk->data;
        // The announced size is only a lower bound, so the real total is checked after each step.
        // A value that grows too large is dropped whole, never stored in part.
        if (data.size() > left) {
          ok = false;
          break;
        }
      }
    } else {
      if (qint64(shape->second) > left) {
        x.deleteProperty(property);
        contents.complete = false;
        continue;
      }
      const auto value = x.take(property, shape->second);
      if (!value) continue;
      data = value->data;
    }
    if (!ok) {
      contents.complete = false;
      continue;
    }
    if (w.latin1) data = QString::fromLatin1(data).toUtf8();
    // Charged after the conversion, as Latin-1 text can grow: the single byte E9 becomes C3 A9.
    left -= data.size();
    contents.formats.insert(w.format, data);
  }
  return contents;
}

}  // namespace platform::linux_x11
