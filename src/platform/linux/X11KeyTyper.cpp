#include "platform/linux/X11KeyTyper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/Paths.h"

#include "platform/KeyEventPoster.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11KeyboardModel.h"
#include "platform/linux/X11TypingKeys.h"

#include <xcb/xcb.h>
// xcb/xkb.h names a member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::linux_x11 {

struct X11KeyTyper::Impl {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  std::int32_t device = -1;
  std::uint8_t xkbEventBase = 0;
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  bool stale = true;
  X11TypingKeys keys;
  xcb_atom_t wmProtocols = 0, netWmPing = 0;
  // Spare key codes lent a keysym, the one used longest ago first. `typed`
  // counts the keys typed so far when the last one went out on it.
  struct Loan {
    xkb_keycode_t keycode;
    xkb_keysym_t keysym;
    std::uint64_t typed = 0;
  };
  std::vector<Loan> loans;
  std::uint64_t typedCount = 0;  // keys typed on lent key codes
  // Every key typed up to this count has been read by the application.
  std::uint64_t readUpTo = 0;
  QTimer loanTime;
  QObject owner;  // ends the callbacks still under way with the typer

  // A ping under way: what it confirms, and who waits for it.
  std::vector<std::function<void(bool)>> waiting;
  bool pinging = false;
  std::uint64_t pingCovers = 0;
  std::uint32_t pingSerial = 0;
  QElapsedTimer pingSince;
  QTimer pingPoll;

  QString loansFile;

  Impl() {
    loanTime.setSingleShot(true);
    loanTime.setInterval(kLoanTime);
    QObject::connect(&loanTime, &QTimer::timeout, &owner, [this] { returnLoansWhenRead(); });
    pingPoll.setInterval(std::chrono::milliseconds(5));
    QObject::connect(&pingPoll, &QTimer::timeout, &owner, [this] { checkPing(); });
    loansFile = loansFilePath();
    returnLoansLeftBehind();
  }

  ~Impl() {
    if (connection) returnLoans();
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
    if (connection) xcb_disconnect(connection);
  }

  bool open() {
    if (connection) return true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return false;
    }
    connection = c;
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEventBase,
                                     nullptr)) {
      return false;
    }
    device = xkb_x11_get_core_keyboard_device_id(connection);
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // A new keymap or a group switch makes the table stale.
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH |
                          XCB_XKB_STATE_PART_GROUP_LOCK;
    details.stateDetails = details.affectState;
    const std::uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                   XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                   XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                   XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_aux(connection, xcb_xkb_device_spec_t(device), events, 0, 0, mapParts, mapParts, &details);
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    wmProtocols = atom("WM_PROTOCOLS");
    netWmPing = atom("_NET_WM_PING");
    xcb_flush(connection);
    return context != nullptr && device >= 0;
  }

  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(strlen(name)), name),
                                        nullptr);
    if (!reply) return 0;
    const xcb_atom_t result = reply->atom;
    free(reply);
    return result;
  }

  void drainEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == xkbEventBase) stale = true;
      if (type == XCB_CLIENT_MESSAGE && pinging) {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->type == wmProtocols && message->data.data32[0] == netWmPing &&
            message->data.data32[1] == pingSerial) {
          pingAnswered(true);
        }
      }
      free(event);
    }
  }

  bool reload() {
    xkb_keymap* fresh = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!fresh) return false;
    xkb_state* state = xkb_x11_state_new_from_device(fresh, connection, device);
    if (!state) {
      xkb_keymap_unref(fresh);
      return false;
    }
    const xkb_layout_index_t layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
    if (keymap) xkb_keymap_unref(keymap);
    keymap = fresh;
    keys = X11TypingKeys(keymap, layout, X11KeyboardModel::readModifierMap(connection));
    // A keymap put in since (another layout chosen) took the loans back.
    const auto before = loans.size();
    std::erase_if(loans, [&](const Loan& loan) { return !lentHere(loan); });
    if (loans.size() != before) writeLoans();
    stale = false;
    return true;
  }

  bool lentHere(const Loan& loan) const {
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, loan.keycode, 0, 0, &syms) == 1 && syms[0] == loan.keysym;
  }

  // Ready to type in the keymap and group in use now.
  bool current() {
    if (!open()) return false;
    drainEvents();
    return !stale || reload();
  }

  // Spare key codes free to lend: all but the lowest, the tap's key of no meaning.
  std::size_t freeSpares() const {
    const auto& spare = keys.spareKeycodes();
    return spare.size() > 1 ? spare.size() - 1 : 0;
  }

  // A loan the application has read every key of, the one used longest ago.
  std::vector<Loan>::iterator readLoan() {
    return std::find_if(loans.begin(), loans.end(), [&](const Loan& loan) { return loan.typed <= readUpTo; });
  }

  enum class Lending { lent, wait, none };
  // Lends a key code to `keysym`: a spare one not lent yet, else one whose
  // keys the application has read.
  Lending lend(xkb_keysym_t keysym, xkb_keycode_t& keycode) {
    if (freeSpares() > 0) {
      keycode = keys.spareKeycodes().back();
    } else if (const auto read = readLoan(); read != loans.end()) {
      keycode = read->keycode;
      loans.erase(read);
    } else {
      return loans.empty() ? Lending::none : Lending::wait;
    }
    if (!map(keycode, keysym)) {
      writeLoans();
      return Lending::none;
    }
    loans.push_back({keycode, keysym, 0});
    writeLoans();
    return Lending::lent;
  }

  // Marks a lent key code as typed on just now.
  void used(xkb_keycode_t keycode) {
    const auto it = std::find_if(loans.begin(), loans.end(), [&](const Loan& loan) { return loan.keycode == keycode; });
    if (it == loans.end()) return;
    it->typed = ++typedCount;
    std::rotate(it, it + 1, loans.end());
    loanTime.start();
  }

  // Both levels carry the keysym, so Shift held changes nothing. The round
  // trip has the server carry it out (and tell every client) before any key
  // posted after it.
  bool map(xkb_keycode_t keycode, xkb_keysym_t keysym) {
    const xcb_keysym_t syms[2] = {keysym, keysym};
    const auto cookie = xcb_change_keyboard_mapping_checked(connection, 1, xcb_keycode_t(keycode), 2, syms);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
      free(error);
      return false;
    }
    stale = true;
    return true;
  }

  // ---- Confirming that the application has read the keys

  // The window to ping: the focused one or the nearest of its ancestors
  // that takes pings, as toolkits' top-level windows do.
  std::optional<xcb_window_t> pingTarget() {
    auto* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!focus) return std::nullopt;
    xcb_window_t window = focus->focus;
    free(focus);
    for (int depth = 0; window > 1 && window != root && depth < 32; ++depth) {
      auto* property = xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, wmProtocols, XCB_ATOM_ATOM, 0, 64), nullptr);
      if (property) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property));
        const int count = xcb_get_property_value_length(property) / int(sizeof(xcb_atom_t));
        const bool pings = std::find(atoms, atoms + count, netWmPing) != atoms + count;
        free(property);
        if (pings) return window;
      }
      auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
      if (!tree) return std::nullopt;
      window = tree->parent;
      free(tree);
    }
    return std::nullopt;
  }

  bool allRead() const {
    return std::all_of(loans.begin(), loans.end(), [&](const Loan& loan) { return loan.typed <= readUpTo; });
  }

  void whenRead(std::function<void(bool)> done) {
    if (allRead()) return done(true);
    waiting.push_back(std::move(done));
    if (pinging) return;
    pinging = true;
    pingCovers = typedCount;
    // The ping goes out behind the keys: once the tap has posted them all.
    // A call queued to `owner` is dropped when the typer goes first.
    QPointer<QObject> alive(&owner);
    X11EventTap::whenOwnKeysPosted([this, alive] {
      if (alive) QMetaObject::invokeMethod(alive.data(), [this] { sendPing(); }, Qt::QueuedConnection);
    });
  }

  void sendPing() {
    const auto target = open() ? pingTarget() : std::nullopt;
    if (!target) return pingAnswered(false);
    xcb_client_message_event_t ping{};
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = *target;
    ping.type = wmProtocols;
    ping.data.data32[0] = netWmPing;
    ping.data.data32[1] = ++pingSerial;  // echoed: tells our ping's answer apart
    ping.data.data32[2] = *target;
    // The answer comes back to the root window; its other events only while we wait.
    watchRoot(true);
    xcb_send_event(connection, 0, *target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
    xcb_flush(connection);
    pingSince.start();
    pingPoll.start();
  }

  void checkPing() {
    drainEvents();
    if (pinging && pingSince.isValid() && pingSince.elapsed() > kPingBound.count()) pingAnswered(false);
  }

  void watchRoot(bool on) {
    // Toolkits answer with either mask (Qt's is StructureNotify).
    const std::uint32_t events =
        on ? XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);
  }

  void pingAnswered(bool answered) {
    if (pingPoll.isActive()) watchRoot(false);
    pingPoll.stop();
    pingSince.invalidate();
    pinging = false;
    if (answered) readUpTo = std::max(readUpTo, pingCovers);
    // Not from inside the reading of events: what waits types again.
    QTimer::singleShot(0, &owner, [answered, callbacks = std::exchange(waiting, {})] {
      for (const auto& done : callbacks) done(answered);
    });
  }

  // ---- Giving the loans back

  void returnLoans() {
    loanTime.stop();
    if (loans.empty() || !current()) return;
    for (const Loan& loan : loans) {
      if (lentHere(loan)) map(loan.keycode, XKB_KEY_NoSymbol);
    }
    loans.clear();
    writeLoans();
  }

  // Once typing has paused: the keys typed on them read first, so that none
  // is read as no key at all. An application that does not answer keeps them
  // no longer than the ping's bound.
  void returnLoansWhenRead() {
    whenRead([this](bool) {
      if (!loanTime.isActive()) returnLoans();
    });
  }

  // The loans of this process, where the next start finds them should it end
  // without giving them back: one file per display.
  static QString loansFilePath() {
    const QString folder = common::paths::runtimeDirectory();
    if (folder.isEmpty()) return {};
    QString display = qEnvironmentVariable("DISPLAY");
    for (QChar& c : display) {
      if (!c.isLetterOrNumber()) c = QLatin1Char('_');
    }
    return folder + QStringLiteral("/typing-loans%1.json").arg(display);
  }

  void writeLoans() {
    if (loansFile.isEmpty()) return;
    if (loans.empty()) {
      QFile::remove(loansFile);
      return;
    }
    QJsonArray list;
    for (const Loan& loan : loans) list.append(QJsonArray{qint64(loan.keycode), qint64(loan.keysym)});
    QSaveFile file(loansFile);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(QJsonObject{{"pid", qint64(::getpid())}, {"loans", list}}).toJson(QJsonDocument::Compact));
    file.commit();
  }

  // Loans a process left behind that has ended (killed, or its session cut
  // short): their key codes are emptied again where they still carry the
  // lent keysym.
  void returnLoansLeftBehind() {
    if (loansFile.isEmpty()) return;
    QFile file(loansFile);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonObject left = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const auto pid = static_cast<pid_t>(left.value("pid").toInteger());
    if (pid > 0 && pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM)) return;  // still typing
    if (!current()) return;
    for (const QJsonValue& value : left.value("loans").toArray()) {
      const QJsonArray pair = value.toArray();
      const Loan loan{xkb_keycode_t(pair.at(0).toInteger()), xkb_keysym_t(pair.at(1).toInteger()), 0};
      if (loan.keycode >= 8 && loan.keycode <= 255 && loan.keysym != XKB_KEY_NoSymbol && lentHere(loan)) {
        map(loan.keycode, XKB_KEY_NoSymbol);
      }
    }
    QFile::remove(loansFile);
  }
};

X11KeyTyper::X11KeyTyper() : d(std::make_unique<Impl>()) {}
X11KeyTyper::~X11KeyTyper() = default;

namespace {

// Posts the modifier key-downs, the key, and the modifier key-ups in reverse,
// as one run of the app's own keys.
bool post(const TypingKey& choice) {
  std::vector<X11EventTap::OwnKey> keys;
  for (const auto key : choice.modifierKeys) keys.push_back({static_cast<int>(key), true});
  keys.push_back({static_cast<int>(choice.keycode), true});
  keys.push_back({static_cast<int>(choice.keycode), false});
  for (auto it = choice.modifierKeys.rbegin(); it != choice.modifierKeys.rend(); ++it) {
    keys.push_back({static_cast<int>(*it), false});
  }
  return X11EventTap::postOwnKeys(keys);
}

}  // namespace

KeyTyper::Result X11KeyTyper::typeCharacter(const QString& character) {
  const xkb_keysym_t keysym = X11TypingKeys::keysymFor(character);
  if (keysym == XKB_KEY_NoSymbol) return Result::noKey;
  if (!d->current()) return Result::postFailed;
  std::optional<TypingKey> key = d->keys.keyFor(keysym);
  if (!key) {
    xkb_keycode_t keycode = 0;
    switch (d->lend(keysym, keycode)) {
      case Impl::Lending::lent: key = TypingKey{keycode, {}}; break;
      case Impl::Lending::wait: return Result::notYet;
      case Impl::Lending::none: return Result::noKey;
    }
  }
  d->used(key->keycode);
  return post(*key) ? Result::typed : Result::postFailed;
}

qsizetype X11KeyTyper::typeableLength(const QStringList& characters) {
  if (!d->current()) return characters.size();
  // The keysyms to lend, beyond those lent already: what the spare key codes
  // and the loans read already hold goes without lending one again.
  std::size_t room = d->freeSpares();
  std::set<xkb_keysym_t> lent;
  for (const auto& loan : d->loans) {
    lent.insert(loan.keysym);
    if (loan.typed <= d->readUpTo) ++room;
  }
  std::set<xkb_keysym_t> toLend;
  std::optional<qsizetype> firstBeyond;
  for (qsizetype i = 0; i < characters.size() && !firstBeyond; ++i) {
    const xkb_keysym_t keysym = X11TypingKeys::keysymFor(characters.at(i));
    if (keysym == XKB_KEY_NoSymbol || d->keys.keyFor(keysym) || lent.count(keysym)) continue;
    toLend.insert(keysym);
    if (toLend.size() > room) firstBeyond = i;
  }
  // More than that only for an application that can confirm what it has read.
  if (!firstBeyond || d->pingTarget()) return characters.size();
  return *firstBeyond;
}

void X11KeyTyper::whenReady(std::function<void(bool ready)> done) {
  if (!d->open()) return done(false);
  d->whenRead(std::move(done));
}

bool X11KeyTyper::pressShortcut(const QString& character, std::uint64_t modifierFlags, int fallbackMacKeyCode) {
  std::optional<TypingKey> choice;
  if (d->current()) choice = d->keys.keyFor(X11TypingKeys::keysymFor(character));
  // Only a key that gives the character on its own level names the shortcut.
  if (!choice || !choice->modifierKeys.empty()) {
    const auto keycode = xKeycodeForMacKeyCode(fallbackMacKeyCode);
    if (!keycode) return false;
    choice = TypingKey{std::uint32_t(*keycode), {}};
  }
  // The modifier keys at their macOS key codes: Command, Control, Option, Shift.
  const std::pair<std::uint64_t, int> modifiers[] = {
      {kEventFlagCommand, 55}, {kEventFlagControl, 59}, {kEventFlagOption, 58}, {kEventFlagShift, 56}};
  for (const auto& [flag, macKeyCode] : modifiers) {
    if (!(modifierFlags & flag)) continue;
    const auto keycode = xKeycodeForMacKeyCode(macKeyCode);
    if (!keycode) return false;
    choice->modifierKeys.push_back(std::uint32_t(*keycode));
  }
  return post(*choice);
}

}  // namespace platform::linux_x11
