#include "platform/linux/X11KeyTyper.h"
#include "platform/linux/XcbAtom.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/KeyEventPoster.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/TypingLoansFile.h"
#include "platform/linux/X11ClientPing.h"
#include "platform/linux/X11KeyboardModel.h"
#include "platform/linux/X11LentKey.h"
#include "platform/linux/X11TypingKeys.h"
#include "platform/linux/XkbKeySymsRequest.h"

#include <xcb/xcb.h>
// xcb/xkb.h names a member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::linux_x11 {

namespace {
using WindowLife = X11ClientPing::WindowLife;
// Keys typed while the focus was on a window that cannot be pinged.
constexpr WindowLife kNoPingWindow{};
// The key type of two levels, Shift the second: its index is the same in every keymap.
constexpr std::uint8_t kTwoLevelType = 1;
}  // namespace

struct X11KeyTyper::Impl {
  X11ClientPing& ping;
  OwnKeyPoster& ownKeys;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  std::int32_t device = -1;
  std::uint8_t xkbEventBase = 0;
  // The keyboard as read through this connection, and its keymap (the model's).
  std::optional<X11KeyboardModel> model;
  std::shared_ptr<const KeyboardSnapshot> keyboard;
  xkb_keymap* keymap = nullptr;
  bool stale = true;
  X11TypingKeys keys;
  std::uint32_t group = 0;  // the layout group `keys` are of
  // The group a text is typed in: the one in effect when it began. A group
  // the user switches to meanwhile changes none of its keys (the event tap
  // posts them in this group), nor lends a key code for them.
  std::optional<std::uint32_t> textGroup;
  // Between willType and didType: the tap keeps the user's keys behind the text.
  bool textGoing = false;
  // A text's first key goes out alone. An input method reached over XIM
  // answers the first key a window sends it late, and a key of the text
  // that reaches the window before that answer is typed ahead of it. The
  // rest of the text follows once the window has read the first key and
  // the input method has had a moment to answer it.
  enum class Opening { none, firstKey, waiting };
  Opening opening = Opening::none;
  WindowLife openingWindow;
  // The levels a loan fills: four (Shift and AltGr) where the keymap has a
  // key type of four levels and a key for the third, else two.
  std::size_t width = 2;
  std::uint8_t fourLevelType = 0;

  // Spare key codes lent keysyms (a keysym on each level, the first one again
  // on a level the text had none for), the one used longest ago first.
  struct Loan {
    xkb_keycode_t keycode;
    LevelKeysyms keysyms;
    LevelKeysyms before{};  // what it carried before this loan
    // The windows that got keys on it since it was lent: the count of keys
    // typed on lent key codes when the last of them went out.
    std::map<WindowLife, std::uint64_t> readers;
  };
  std::vector<Loan> loans;
  std::uint64_t typedCount = 0;  // keys typed on lent key codes

  // The text being typed (willType), as the keysyms the layout's own keys do
  // not type, and where each comes next: lending looks ahead in it.
  std::vector<xkb_keysym_t> planned;
  std::size_t plannedNext = 0;
  std::map<xkb_keysym_t, std::vector<std::size_t>> plannedAt;

  // What each window that got keys on a lent key code has read, by its life:
  // a window given the id of one destroyed is a reader of its own.
  struct Reader {
    std::uint64_t sent = 0;  // the last key it got
    std::uint64_t read = 0;  // every key up to this one has been read
    bool asking = false;     // a ping is under way
    bool gone = false;
  };
  std::map<WindowLife, Reader> readers;
  std::optional<WindowLife> turnFocus;  // the focus for the keys of this turn

  QTimer loanTime;
  bool returnDue = false;  // typing has paused: the loans go back once read
  std::vector<std::function<void(bool)>> waiting;
  QTimer waitBound;
  QObject owner;  // ends the callbacks still under way with the typer

  QString loansFolder;
  std::optional<TypingLoansFile> loansFile;

  Impl(X11ClientPing& ping, OwnKeyPoster& ownKeys, QString folder)
      : ping(ping), ownKeys(ownKeys), loansFolder(std::move(folder)) {
    loanTime.setSingleShot(true);
    loanTime.setInterval(kLoanTime);
    QObject::connect(&loanTime, &QTimer::timeout, &owner, [this] { returnLoansWhenRead(); });
    waitBound.setSingleShot(true);
    waitBound.setInterval(kPingBound);
    QObject::connect(&waitBound, &QTimer::timeout, &owner, [this] { answerWaiting(false); });
    if (open()) returnLoansLeftBehind();
  }

  ~Impl() {
    if (connection) returnLoans([](const Loan&) { return true; });
    model.reset();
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
    model.emplace(connection);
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
    xcb_flush(connection);
    if (device < 0) return false;
    if (!loansFolder.isEmpty()) {
      const QString display = qEnvironmentVariable("DISPLAY");
      loansFile.emplace(TypingLoansFile::pathFor(loansFolder, display), serverName(display),
                        TypingLoansFile::thisProcess());
    }
    return true;
  }

  xcb_atom_t atom(const char* name) { return internAtom(connection, name); }

  // The X server by its display and a mark of its own on the root window,
  // which lives as long as the server: another server under the same display
  // name (a nested or virtual one, a later session) has another mark.
  QString serverName(const QString& display) {
    const xcb_atom_t mark = atom("_ORVANE_X_SERVER");
    const auto read = [&] {
      auto* reply = xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, root, mark, XCB_ATOM_STRING, 0, 16), nullptr);
      if (!reply) return QByteArray();
      QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
      free(reply);
      return value.left(36);
    };
    QByteArray id = read();
    if (id.isEmpty()) {
      // Appended: of two processes marking it at once, both read the first mark.
      const QByteArray fresh = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
      xcb_change_property(connection, XCB_PROP_MODE_APPEND, root, mark, XCB_ATOM_STRING, 8, fresh.size(),
                          fresh.constData());
      id = read();
    }
    if (id.isEmpty()) return {};
    return TypingLoansFile::serverDisplay(display) + QLatin1Char('/') + QString::fromLatin1(id);
  }

  void drainEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      if ((event->response_type & 0x7f) == xkbEventBase) stale = true;
      free(event);
    }
  }

  bool reload() {
    model->refresh();
    if (!model->isCurrent()) return false;
    keyboard = model->snapshot();
    keymap = model->keymap();
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection, device);
    if (!state) return false;
    const xkb_layout_index_t layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
    group = textGroup.value_or(layout);
    if (!keyboard) return false;
    keys = X11TypingKeys(keymap, *keyboard, group);
    const bool levelThree = keyboard->keyThatSetsMask(keyboard->levelThreeMask(), group).has_value();
    const auto fourLevels = levelThree
                                ? keyTypeIndex(connection, std::uint16_t(device), "FOUR_LEVEL")
                                : std::nullopt;
    width = fourLevels ? 4 : 2;
    fourLevelType = fourLevels.value_or(0);
    // A keymap put in since (another layout chosen) took the loans back.
    const auto before = loans.size();
    std::erase_if(loans, [&](const Loan& loan) { return !carriesOnlyLoan(keymap, loan.keycode, loan.keysyms); });
    if (loans.size() != before) writeLoans();
    stale = false;
    return true;
  }

  // Ready to type in the keymap and group in use now.
  bool current() {
    if (!open()) return false;
    drainEvents();
    return !stale || reload();
  }

  // Key codes free to lend (the keyboard model leaves out the tap's key of no meaning).
  std::size_t freeSpares() const { return keyboard ? keyboard->borrowableKeycodes().size() : 0; }

  // Every window that got keys on the loan has read them, or is gone. Keys
  // sent to a window that cannot be pinged count as read only when asked.
  bool isRead(const Loan& loan, bool unpingableRead = false) const {
    return std::all_of(loan.readers.begin(), loan.readers.end(), [&](const auto& entry) {
      const auto& [window, last] = entry;
      if (window == kNoPingWindow) return unpingableRead;
      const auto it = readers.find(window);
      return it == readers.end() || it->second.gone || it->second.read >= last;
    });
  }

  // A key code can be lent again (or none is lent).
  bool someRead() const {
    return loans.empty() || std::any_of(loans.begin(), loans.end(), [&](const Loan& loan) { return isRead(loan); });
  }

  // A window that can be pinged has keys not known to be read.
  bool anyUnread() const {
    return std::any_of(readers.begin(), readers.end(),
                       [](const auto& entry) { return !entry.second.gone && entry.second.read < entry.second.sent; });
  }

  // ---- Lending

  bool isLent(xkb_keycode_t keycode) const {
    return std::any_of(loans.begin(), loans.end(), [&](const Loan& loan) { return loan.keycode == keycode; });
  }

  // Whether a key of the layout's own types the keysym (not a lent key code).
  bool layoutTypes(xkb_keysym_t keysym) const {
    const auto key = keys.keyFor(keysym);
    return key && !isLent(key->keycode);
  }

  void plan(const QStringList& characters) {
    planned.clear();
    plannedAt.clear();
    plannedNext = 0;
    if (!current()) return;
    for (const QString& character : characters) {
      const xkb_keysym_t keysym = X11TypingKeys::keysymFor(character);
      if (keysym == XKB_KEY_NoSymbol || layoutTypes(keysym)) continue;
      plannedAt[keysym].push_back(planned.size());
      planned.push_back(keysym);
    }
    for (auto& [keysym, at] : plannedAt) std::reverse(at.begin(), at.end());  // the next use last
  }

  // The borrowed keysym just typed: the plan moves past it.
  void typedPlanned(xkb_keysym_t keysym) {
    if (plannedNext >= planned.size() || planned[plannedNext] != keysym) return;
    auto& at = plannedAt[keysym];
    if (!at.empty()) at.pop_back();
    ++plannedNext;
  }

  // How far ahead the text needs the keysym next; none: never.
  std::size_t nextUse(xkb_keysym_t keysym) const {
    const auto it = plannedAt.find(keysym);
    return it == plannedAt.end() || it->second.empty() ? SIZE_MAX : it->second.back();
  }

  enum class Lending { lent, wait, none };
  // Lends key codes to `keysym` and to the keysyms the text borrows next, all
  // in one keymap change: every spare key code not lent yet, else every one
  // read, those whose keysyms the text needs again last first. `keycode`
  // types `keysym` at its first level.
  Lending lend(xkb_keysym_t keysym, xkb_keycode_t& keycode) {
    std::vector<xkb_keycode_t> codes;
    if (freeSpares() > 0) {
      const auto& spare = keyboard->borrowableKeycodes();
      codes.assign(spare.rbegin(), spare.rend());
    } else {
      // Stable: among equals, the one used longest ago first.
      std::vector<std::pair<std::size_t, xkb_keycode_t>> read;
      for (const Loan& loan : loans) {
        if (!isRead(loan)) continue;
        std::size_t next = SIZE_MAX;
        for (const xkb_keysym_t lent : loan.keysyms) {
          if (lent != XKB_KEY_NoSymbol) next = std::min(next, nextUse(lent));
        }
        read.emplace_back(next, loan.keycode);
      }
      if (read.empty()) return loans.empty() ? Lending::none : Lending::wait;
      std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      for (const auto& entry : read) codes.push_back(entry.second);
    }
    // `keysym` first, then those the text borrows next that no loan kept keeps.
    std::set<xkb_keysym_t> kept;
    for (const Loan& loan : loans) {
      if (std::find(codes.begin(), codes.end(), loan.keycode) == codes.end()) {
        kept.insert(loan.keysyms.begin(), loan.keysyms.end());
      }
    }
    std::vector<xkb_keysym_t> placing{keysym};
    for (std::size_t i = plannedNext; i < planned.size() && placing.size() < codes.size() * width; ++i) {
      if (kept.count(planned[i]) || std::find(placing.begin(), placing.end(), planned[i]) != placing.end()) continue;
      placing.push_back(planned[i]);
    }
    codes.resize((placing.size() + width - 1) / width);
    const std::vector<Loan> before = loans;
    std::map<std::uint32_t, LevelKeysyms> writes;
    for (std::size_t k = 0; k < codes.size(); ++k) {
      const std::size_t from = k * width, count = std::min(width, placing.size() - from);
      LevelKeysyms keysyms{};
      // Two levels take one or two keysyms, four three or four.
      const std::size_t levels = count <= 2 ? 2 : 4;
      for (std::size_t level = 0; level < levels; ++level) {
        keysyms[level] = placing[from + (level < count ? level : 0)];
      }
      const auto it = std::find_if(loans.begin(), loans.end(), [&](const Loan& loan) { return loan.keycode == codes[k]; });
      const LevelKeysyms carried = it == loans.end() ? LevelKeysyms{} : it->keysyms;
      if (it != loans.end()) loans.erase(it);
      loans.push_back({codes[k], keysyms, carried, {}});
      writes[codes[k]] = keysyms;
    }
    // On disk before the keymap changes: a kill in between leaves them listed
    // with both what they carry and what they were to get.
    writeLoans();
    if (!rewrite(writes)) {
      loans = before;
      writeLoans();
      return Lending::none;
    }
    keycode = codes.front();
    return Lending::lent;
  }

  // Marks a lent key code as typed on just now, into the focused window.
  void used(xkb_keycode_t keycode) {
    const auto it = std::find_if(loans.begin(), loans.end(), [&](const Loan& loan) { return loan.keycode == keycode; });
    if (it == loans.end()) return;
    const WindowLife window = focusThisTurn();
    it->readers[window] = ++typedCount;
    if (window != kNoPingWindow) readers[window].sent = typedCount;
    std::rotate(it, it + 1, loans.end());
    returnDue = false;
    loanTime.start();
  }

  // The window with the focus, asked once for the keys typed in one turn of
  // the event loop: they go out together, after it, whatever the answer.
  WindowLife focusThisTurn() {
    if (!turnFocus) {
      turnFocus = ping.focusPingWindow().value_or(kNoPingWindow);
      QTimer::singleShot(0, &owner, [this] { turnFocus.reset(); });
    }
    return *turnFocus;
  }

  // The key codes given their keysyms (none: emptied) in one request. The
  // round trip has the server carry it out (and tell every client) before
  // any key posted after it.
  bool rewrite(const std::map<std::uint32_t, LevelKeysyms>& writes) {
    if (writes.empty()) return true;
    std::map<std::uint32_t, KeyLevels> keys;
    for (const auto& [keycode, keysyms] : writes) {
      KeyLevels& levels = keys[keycode];
      if (keysyms[0] == XKB_KEY_NoSymbol) continue;
      const bool four = keysyms[2] != XKB_KEY_NoSymbol;
      levels.keysyms.assign(keysyms.begin(), keysyms.begin() + (four ? 4 : 2));
      levels.keyType = four ? fourLevelType : kTwoLevelType;
    }
    if (!rewriteKeySyms(connection, std::uint16_t(device), keys)) return false;
    stale = true;
    return true;
  }

  // ---- Confirming that the windows have read the keys

  void whenRead(std::function<void(bool)> done) {
    if (someRead()) return done(true);
    waiting.push_back(std::move(done));
    if (!waitBound.isActive()) waitBound.start();
    pingBehindKeys();
  }

  // Pings every window with keys not known to be read, once the tap has
  // posted those keys. A call queued to `owner` is dropped when the typer goes first.
  void pingBehindKeys() {
    QPointer<QObject> alive(&owner);
    ownKeys.whenOwnKeysPosted([this, alive] {
      if (alive) QMetaObject::invokeMethod(alive.data(), [this] { pingUnread(); }, Qt::QueuedConnection);
    });
  }

  void pingUnread() {
    for (auto& entry : readers) {
      Reader& unread = entry.second;
      if (unread.gone || unread.asking || unread.read >= unread.sent) continue;
      unread.asking = true;
      const WindowLife window = entry.first;
      const std::uint64_t covers = unread.sent;
      ping.ask(window, [this, window, covers](X11ClientPing::Answer answer) {
        Reader& reader = readers[window];
        reader.asking = false;
        if (answer == X11ClientPing::Answer::gone) reader.gone = true;
        else reader.read = std::max(reader.read, covers);
        // Keys it got after the ping went out need another.
        if (!reader.gone && reader.read < reader.sent && (!waiting.empty() || returnDue)) pingBehindKeys();
        progress();
      });
    }
    progress();
  }

  // After an answer: what waits for it goes on.
  void progress() {
    // Typing waits for a key code to lend; it cannot go on once only windows
    // that cannot be pinged hold the loans back.
    if (!waiting.empty() && (someRead() || !anyUnread())) answerWaiting(someRead());
    if (returnDue && !loanTime.isActive()) {
      // Keys sent to a window that cannot be pinged: after the pause, as read.
      returnLoans([&](const Loan& loan) { return isRead(loan, true); });
      if (loans.empty()) returnDue = false;
    }
    forgetReaders();
  }

  // Windows no loan names any more are forgotten, a ping of theirs under way aside.
  void forgetReaders() {
    std::erase_if(readers, [&](const auto& entry) {
      if (entry.second.asking) return false;
      return std::none_of(loans.begin(), loans.end(),
                          [&](const Loan& loan) { return loan.readers.count(entry.first) > 0; });
    });
  }

  // After a text's first key: `done` runs once the window that got it has
  // answered a ping sent behind it (or is gone, or cannot be pinged, or has
  // not answered within kFirstKeyBound), and kInputMethodMoment after that.
  void afterFirstKey(std::function<void(bool)> done) {
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(done));
    QPointer<QObject> alive(&owner);
    // Once: the answer and the bound may both come. Dropped when the typer goes.
    const auto goOn = [alive, pending] {
      if (!alive || !*pending) return;
      QTimer::singleShot(kInputMethodMoment, alive.data(),
                         [callback = std::exchange(*pending, {})] { callback(true); });
    };
    QTimer::singleShot(kFirstKeyBound, &owner, goOn);
    if (openingWindow == kNoPingWindow) return goOn();
    ownKeys.whenOwnKeysPosted([this, alive, goOn, window = openingWindow] {
      if (!alive) return;
      QMetaObject::invokeMethod(alive.data(), [this, goOn, window] {
        ping.ask(window, [goOn](X11ClientPing::Answer) { goOn(); });
      }, Qt::QueuedConnection);
    });
  }

  void answerWaiting(bool ready) {
    waitBound.stop();
    // Not from inside the reading of events: what waits types again.
    QTimer::singleShot(0, &owner, [ready, callbacks = std::exchange(waiting, {})] {
      for (const auto& done : callbacks) done(ready);
    });
  }

  // ---- Giving the loans back

  template <typename Which>
  void returnLoans(Which which) {
    if (loans.empty() || !current()) return;
    const auto before = loans.size();
    std::map<std::uint32_t, LevelKeysyms> empty;
    std::erase_if(loans, [&](const Loan& loan) {
      if (!which(loan)) return false;
      if (carriesOnlyLoan(keymap, loan.keycode, loan.keysyms)) empty[loan.keycode] = {};
      return true;
    });
    rewrite(empty);
    if (loans.size() != before) writeLoans();
  }

  // Once typing has paused: each goes back once the windows that got keys on
  // it have read them (so that none is read as no key at all), or are gone,
  // however long that takes.
  void returnLoansWhenRead() {
    returnDue = true;
    pingBehindKeys();
  }

  void writeLoans() {
    if (!loansFile) return;
    std::vector<TypingLoan> list;
    for (const Loan& loan : loans) list.push_back({loan.keycode, loan.before, loan.keysyms});
    loansFile->write(list);
  }

  // The keymap the layout's names (as setxkbmap left them on the root
  // window) compile to: which key codes the layout itself leaves empty.
  xkb_keymap* layoutKeymap(xkb_context* context) {
    const xcb_atom_t names = atom("_XKB_RULES_NAMES");
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, names, XCB_ATOM_STRING, 0, 1024), nullptr);
    if (!reply) return nullptr;
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    free(reply);
    const QList<QByteArray> parts = value.split('\0');
    if (parts.size() < 5 || parts[0].isEmpty()) return nullptr;
    const xkb_rule_names rules{parts[0].constData(), parts[1].constData(), parts[2].constData(), parts[3].constData(),
                               parts[4].constData()};
    return xkb_keymap_new_from_names(context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
  }

  // Loans a process left behind that has ended (killed, or its session cut
  // short): their key codes are emptied again where they carry exactly what
  // the loan left (keycodesToReturn).
  void returnLoansLeftBehind() {
    if (!loansFile) return;
    const std::vector<TypingLoan> left = loansFile->leftBehind();
    if (left.empty() || !current()) return;
    xkb_context* names = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* layout = names ? layoutKeymap(names) : nullptr;
    std::map<std::uint32_t, LevelKeysyms> empty;
    for (const std::uint32_t keycode :
         keycodesToReturn(keymap, layout, keyboard->modifierKeycodes(), keyboard->keyOfNoMeaning(), left)) {
      empty[keycode] = {};
    }
    rewrite(empty);
    if (layout) xkb_keymap_unref(layout);
    if (names) xkb_context_unref(names);
    loansFile->write({});
  }
};

X11KeyTyper::X11KeyTyper(X11ClientPing& ping, OwnKeyPoster& keys, const QString& loansFolder)
    : d(std::make_unique<Impl>(ping, keys, loansFolder)) {}
X11KeyTyper::~X11KeyTyper() = default;

namespace {

// Posts the modifier key-downs, the key, and the modifier key-ups in reverse,
// as one run of the app's own keys, in the layout group it was chosen for.
bool post(OwnKeyPoster& poster, const TypingKey& choice, std::optional<unsigned> group) {
  std::vector<OwnKeyPoster::OwnKey> keys;
  for (const auto key : choice.modifierKeys) keys.push_back({static_cast<int>(key), true});
  keys.push_back({static_cast<int>(choice.keycode), true});
  keys.push_back({static_cast<int>(choice.keycode), false});
  for (auto it = choice.modifierKeys.rbegin(); it != choice.modifierKeys.rend(); ++it) {
    keys.push_back({static_cast<int>(*it), false});
  }
  return poster.postOwnKeys(keys, group);
}

}  // namespace

KeyTyper::Result X11KeyTyper::typeCharacter(const QString& character) {
  const xkb_keysym_t keysym = X11TypingKeys::keysymFor(character);
  if (keysym == XKB_KEY_NoSymbol) return Result::noKey;
  if (!d->current()) return Result::postFailed;
  if (d->opening == Impl::Opening::waiting) return Result::notYet;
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
  d->typedPlanned(keysym);
  if (!post(d->ownKeys, *key, d->group)) return Result::postFailed;
  if (d->opening == Impl::Opening::firstKey) {
    d->opening = Impl::Opening::waiting;
    d->openingWindow = d->focusThisTurn();
  }
  return Result::typed;
}

qsizetype X11KeyTyper::typeableLength(const QStringList& characters) {
  if (!d->current()) return characters.size();
  // The keysyms to lend, beyond those lent already: what the spare key codes
  // and the loans read already hold goes without lending one again.
  std::size_t room = d->freeSpares();
  std::set<xkb_keysym_t> lent;
  for (const auto& loan : d->loans) {
    lent.insert(loan.keysyms.begin(), loan.keysyms.end());
    if (d->isRead(loan)) ++room;
  }
  room *= d->width;  // a keysym on each level
  std::set<xkb_keysym_t> toLend;
  std::optional<qsizetype> firstBeyond;
  for (qsizetype i = 0; i < characters.size() && !firstBeyond; ++i) {
    const xkb_keysym_t keysym = X11TypingKeys::keysymFor(characters.at(i));
    if (keysym == XKB_KEY_NoSymbol || d->layoutTypes(keysym) || lent.count(keysym)) continue;
    toLend.insert(keysym);
    if (toLend.size() > room) firstBeyond = i;
  }
  // More than that only for an application that can confirm what it has read.
  if (!firstBeyond || d->ping.focusPingWindow()) return characters.size();
  return *firstBeyond;
}

void X11KeyTyper::willType(const QStringList& characters) {
  if (!d->textGoing) {
    d->textGoing = true;
    d->opening = Impl::Opening::firstKey;
    d->ownKeys.textBegins();
  }
  // In the group in effect now.
  d->textGroup.reset();
  d->stale = true;
  if (d->current()) d->textGroup = d->group;
  d->plan(characters);
}

void X11KeyTyper::didType() {
  d->opening = Impl::Opening::none;
  if (std::exchange(d->textGoing, false)) d->ownKeys.textEnds();
}

void X11KeyTyper::whenReady(std::function<void(bool ready)> done) {
  if (!d->open()) return done(false);
  if (d->opening == Impl::Opening::waiting) {
    d->opening = Impl::Opening::none;
    return d->afterFirstKey(std::move(done));
  }
  d->whenRead(std::move(done));
}

bool X11KeyTyper::pressShortcut(const QString& character, std::uint64_t modifierFlags, int fallbackMacKeyCode) {
  // A shortcut goes by the group in effect, whatever the last text's was.
  if (d->textGroup) {
    d->textGroup.reset();
    d->stale = true;
  }
  std::optional<TypingKey> choice;
  std::optional<unsigned> group;
  if (d->current()) {
    choice = d->keys.keyFor(X11TypingKeys::keysymFor(character));
    group = d->group;
  }
  // Only a key that gives the character on its own level names the shortcut.
  if (!choice || !choice->modifierKeys.empty()) {
    const auto keycode = xKeycodeForMacKeyCode(fallbackMacKeyCode);
    if (!keycode) return false;
    choice = TypingKey{std::uint32_t(*keycode), {}};
  }
  // The modifier keys by their macOS key codes (Command, Control, Option,
  // Shift), each a key that sets it under the keymap in use.
  const std::pair<std::uint64_t, int> modifiers[] = {
      {kEventFlagCommand, 55}, {kEventFlagControl, 59}, {kEventFlagOption, 58}, {kEventFlagShift, 56}};
  for (const auto& [flag, macKeyCode] : modifiers) {
    if (!(modifierFlags & flag)) continue;
    const auto keycode = d->keyboard ? d->keyboard->keyToPost(macKeyCode) : xKeycodeForMacKeyCode(macKeyCode);
    if (!keycode) return false;
    choice->modifierKeys.push_back(std::uint32_t(*keycode));
  }
  return post(d->ownKeys, *choice, group);
}

std::shared_ptr<const KeyboardSnapshot> X11KeyTyper::keyboard() { return d->current() ? d->keyboard : nullptr; }

}  // namespace platform::linux_x11
