// Long random streams through the key engine core, with its effects carried out
// the way the engine does and a model of the focused application checking what
// reaches it. The streams mix both sides of every modifier and fn, key repeats
// and long holds, clicks (also on the hint window), timers firing at any
// moment, trees swapped mid-sequence, application switches, the engine
// disabled and enabled, Secure Input, a disabled application's overlay, the
// tap switched off by the system with events slipping past, preference
// changes and keystrokes posted by actions.
//
// The seed is printed; ORVANE_ENGINE_STREAM_SEED=<n> repeats a run. A failing
// stream is shrunk to a short transcript.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <tuple>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KeyEventEngineCoreTimeline.h"

using namespace enginetest;
using namespace enginetest::keys;

namespace {

using Kind = InputEvent::Kind;
using State = Core::State;

constexpr int Quote = 39, KeypadEnterKey = 76, Fn = 63;
// settle() walks this list and the one below to let go of whatever is held, so a key that a stream
// can press must be in one of them. A key left out could stay down after the stream and make the
// final checks fail.
constexpr int kKeys[] = {Space, J, K, V, U, Z, G, M, A, F, C, Slash, Return, KeypadEnterKey, Down, Tab, Escape, N, Delete, Quote};
constexpr int kModifierKeys[] = {55, 54, 56, 60, 58, 61, 59, 62, Fn};
// The keys a stream types, leaders, the search key and Return weighted up so
// that sequences and searches happen often.
constexpr int kTypedKeys[] = {Space, Space, Space, Space, Slash, Slash, Slash, Return, Return, Return,
                              KeypadEnterKey, KeypadEnterKey, KeypadEnterKey, Quote, Quote, J, J, K, K, V, V,
                              U, U, Z, G, G, M, A, F, C, Down, Tab, Escape, N, Delete};

// One step of a stream. Every subsequence of a stream is a valid stream (keys
// toggle, modes toggle), so a failing stream can be shrunk by dropping steps.
struct Op {
  enum Type : std::uint8_t {
    advance,        // value: seconds
    toggleKey,      // key: press when up (released after `value` further steps), release when down
    repeatKey,      // a key repeat of a held key
    toggleModifier, // key: a modifier key (either side, fn), like toggleKey
    toggleMouse,    // key 1: on the hint window
    swapTrees,      // key: the bindings set
    switchApp,      // key: the bindings set of the new application
    // The modes below last for `key` further steps.
    disableEngine,
    secureInput,
    overlay,
    tapOff,         // the system switches the tap off; events slip past until its notice
    changePreferences,  // key: a seed for the new values
  };
  // For toggleKey and toggleModifier a value of 0 means no automatic release: the key stays down
  // until a later toggle of the same key or until settle().
  Type type = advance;
  int key = 0;
  double value = 0;
};

struct Failure {
  std::string message;
};

// How often each decision was taken over a run, to show that the streams
// reach every rule.
std::array<std::atomic<qint64>, std::variant_size_v<Core::DecisionTrace::Value>>& traceCounts() {
  // Atomic because the worker threads of the test count into the same slots while their streams
  // run.
  static std::array<std::atomic<qint64>, std::variant_size_v<Core::DecisionTrace::Value>> counts{};
  return counts;
}

// The slot is the index of the variant's alternative, so kDecisionNames must list its names in
// that same order.
void countDecision(const std::optional<Core::DecisionTrace>& trace) {
  if (trace) traceCounts()[trace->value.index()].fetch_add(1, std::memory_order_relaxed);
}

// In the order of DecisionTrace's cases.
constexpr const char* kDecisionNames[] = {
    "tapDisabled", "suppressedByTyping", "ignoredForModifiers", "leaderActivated", "tapPending", "tapConfirmed",
    "tapAbandoned", "normalTyping", "leaderRepeat", "action", "prefix", "searchStarted", "searchUpdated",
    "searchSelection", "searchAction", "searchShown", "searchNewBinding", "unmapped", "holdReleased",
    "suppressedDuringLeader", "dangling", "cancelledByMouse", "idleTimeout", "selfGenerated", "passedThrough",
    "replayContinuation"};
// This catches a name missing from the table or left over in it, but not two names swapped.
static_assert(std::size(kDecisionNames) == std::variant_size_v<Core::DecisionTrace::Value>);

// The set makes sequences collide on purpose. V is only a prefix for U and Z under Space, while G
// under Option-Space has an action of its own and also leads on to M. Space is a hold leader alone
// and a tap leader with Option.
Bindings bindingsSetA() {
  const LeaderKey space = LeaderKey::hold(Space, true);
  const LeaderKey pureF = LeaderKey::hold(F, false);
  const LeaderKey optionSpace = LeaderKey::tap(HotKey::combo(Space, kOpt));
  const LeaderKey command = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));
  const LeaderKey shift = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::shift));
  const LeaderKey rightControl = LeaderKey::tap(HotKey::combo(62, kCtrl));  // a combo on a modifier key
  Bindings b;
  b.add("j", space, {J}, 0)
      .add("vu", space, {V, U}, 1)
      .add("vz", space, {V, Z}, -1)
      .add("k", space, {K}, -2)
      .add("fj", pureF, {J})
      .add("g", optionSpace, {G})
      .add("gm", optionSpace, {G, M})
      .add("ka", optionSpace, {K, A})
      .add("cj", command, {J})
      .add("cvu", command, {V, U})
      .add("sa", shift, {A})
      .add("sj", shift, {J})
      .add("rg", rightControl, {G});
  return b;
}

// V has its own action here but is a mere prefix in set A, so a swap after Space and V changes
// what the typed prefix means.
Bindings bindingsSetB() {
  Bindings b;
  b.add("j", LeaderKey::hold(Space, true), {J}).add("v", LeaderKey::hold(Space, true), {V});
  return b;
}

// No leader of sets A or B exists here, so a swap to this set in the middle of a sequence takes
// away the leader that the sequence started with.
Bindings bindingsSetC() {
  const LeaderKey quote = LeaderKey::hold(Quote, true);
  const LeaderKey option = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option));
  const LeaderKey control = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::control));
  Bindings b;
  b.add("qu", quote, {U}, -1).add("qvz", quote, {V, Z}).add("oj", option, {J}).add("og", option, {G, M})
      .add("tk", control, {K});
  return b;
}

struct Trees {
  // The trees are built from the sets, and members are initialised in the order of their
  // declaration, so sets has to stay first.
  std::array<Bindings, 3> sets{bindingsSetA(), bindingsSetB(), bindingsSetC()};
  std::array<RuntimeBindings, 3> trees{sets[0].tree(), sets[1].tree(), sets[2].tree()};
};

const Trees& trees() {
  // Built once, on first use, and shared by the streams of all worker threads; the initialisation
  // of a local static is thread-safe, and the const reference keeps the runs from changing it.
  static const Trees t;
  return t;
}

// The values depend on the seed alone, so a changePreferences step means the same when a shrunk
// stream is run again. A value listed twice is drawn twice as often: 0.2 comes up in half of the
// draws for the activation delay.
Core::Preferences preferencesFor(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](std::initializer_list<double> values) { return *(values.begin() + rng() % values.size()); };
  Core::Preferences p;
  p.tapPreservingHoldLeaderActivationDelay = pick({0.02, 0.2, 0.2, 0.5});
  p.tapPreservingHoldLeaderSuppressionAfterTypingDelay = pick({0, 0.2, 0.2, 0.6});
  p.tapLeaderIdleTimeout = pick({0, 0.5, 5});
  p.singleModifierTapMaximumDuration = pick({0.1, 0.35, 0.35, 1});
  // Out of four, one draw gives no search key, one gives J and two give Slash. J is also a trigger
  // in all three binding sets, so the search key then competes with bindings.
  switch (rng() % 4) {
    case 0: p.hintSearchTriggerKeyCode = std::nullopt; break;
    case 1: p.hintSearchTriggerKeyCode = J; break;
    default: p.hintSearchTriggerKeyCode = Slash; break;
  }
  p.strictNormalTypingReplayOrdering = rng() % 2;
  return p;
}

// Runs one stream through a core, carrying out the effects as the engine does
// and checking every invariant; stops at the first broken one.
class StreamRun {
 public:
  explicit StreamRun(bool transcript) : transcript_(transcript) {
    core_.bindings = trees().trees[0];
    records_.reserve(4096);
    delivered_.reserve(4096);
  }

  // A failed check only sets failure_ and does not throw, so it is looked at after every step. The
  // final checks of settle() run only when the whole stream went through.
  std::optional<Failure> run(const std::vector<Op>& ops) {
    for (const Op& op : ops) {
      step(op);
      if (failure_) return failure_;
    }
    settle();
    return failure_;
  }

  std::string transcript() const { return log_.str(); }
  // IDs start at 1 and go up by one with each event made, posted keystrokes included, so three
  // events leave nextID_ at 4 and the count at 3.
  qint64 eventCount() const { return nextID_ - 1; }

 private:
  // What deliver() needs to know about an event that may reach the application long after it was
  // made. The record of event id sits at index id - 1.
  struct Record {
    Kind kind;
    int keyCode;
    bool press;       // a fresh key down or a modifier going down
    bool repeat;
    bool marked;
  };

  // ---- What the stream does

  void step(const Op& op) {
    // Modes end and due keys are released before the step itself, so a mode or key set to last 0
    // further steps is over by the time the next step acts.
    endModes();
    releaseDueKeys();
    switch (op.type) {
      case Op::advance: advance(op.value); break;
      case Op::toggleKey:
        if (keyDown_[op.key]) {
          keyEvent(op.key, Kind::keyUp, false);
        } else {
          keyEvent(op.key, Kind::keyDown, false);
          holdFor(op.key, op.value);
        }
        break;
      // A repeat of a key that is up is dropped, which keeps the stream valid when shrinking
      // removed the press before it.
      case Op::repeatKey: if (keyDown_[op.key]) keyEvent(op.key, Kind::keyDown, true); break;
      case Op::toggleModifier:
        if (heldModifierKeys_ & modifierKeyBit(op.key)) {
          modifierEvent(op.key, false);
        } else {
          modifierEvent(op.key, true);
          holdFor(op.key, op.value);
        }
        break;
      case Op::toggleMouse: mouseEvent(!mouseDown_, op.key == 1); break;
      case Op::swapTrees: swapTrees(op.key); break;
      case Op::switchApp: switchApp(op.key); break;
      case Op::disableEngine:
        if (engineEnabled_) toggleEngine();
        // Disabling again while already disabled just restarts the count of steps; the other modes
        // work the same way.
        modeSteps_[0] = op.key;
        break;
      case Op::secureInput:
        if (!secureInput_) note("secure input on");
        secureInput_ = true;
        modeSteps_[1] = op.key;
        break;
      case Op::overlay:
        if (!overlay_) note("overlay on");
        overlay_ = true;
        modeSteps_[2] = op.key;
        break;
      case Op::tapOff:
        if (!tapOff_) {
          tapOff_ = true;
          // A new epoch marks the presses made so far as older than the blind time, and deliver()
          // then no longer insists that their repeats and releases match a held key.
          ++blindEpoch_;
          note("tap switched off by the system");
        }
        modeSteps_[3] = op.key;
        break;
      case Op::changePreferences:
        preferences_ = preferencesFor(static_cast<unsigned>(op.key));
        note("preferences: activation %g, suppression %g, idle %g, tap %g, search %d, strict %d",
             preferences_.tapPreservingHoldLeaderActivationDelay,
             preferences_.tapPreservingHoldLeaderSuppressionAfterTypingDelay, preferences_.tapLeaderIdleTimeout,
             preferences_.singleModifierTapMaximumDuration, preferences_.hintSearchTriggerKeyCode.value_or(-1),
             preferences_.strictNormalTypingReplayOrdering);
        break;
    }
  }

  // The entry is queued after the releases of the current step were handled, so counting starts
  // with the next step. With 2, the key stays down through two further steps and goes up before
  // the third.
  void holdFor(int key, double steps) {
    if (steps > 0) releaseAfter_.push_back({key, static_cast<int>(steps)});
  }

  void releaseDueKeys() {
    for (size_t i = 0; i < releaseAfter_.size();) {
      // The count is tested before it is lowered: an entry of 1 survives this call as 0 and is
      // released in the next.
      if (releaseAfter_[i].second-- > 0) {
        ++i;
        continue;
      }
      const int key = releaseAfter_[i].first;
      // Erasing moves the next entry to index i, so i must not be advanced here.
      releaseAfter_.erase(releaseAfter_.begin() + static_cast<std::ptrdiff_t>(i));
      if (modifierKeyBit(key)) {
        // The key may already be up, because a later toggle released it and left the entry in the
        // list. Without this check the model would send a second release.
        if (heldModifierKeys_ & modifierKeyBit(key)) modifierEvent(key, false);
      } else if (keyDown_[key]) {
        keyEvent(key, Kind::keyUp, false);
      }
    }
  }

  void endModes() {
    for (size_t i = 0; i < modeSteps_.size(); ++i) {
      // A count below 0 means the mode is off. A mode set to 2 goes to 1, then to 0, and ends at
      // the start of the third step after it, so two full steps run under it.
      if (modeSteps_[i] < 0 || modeSteps_[i]-- > 0) continue;
      endMode(i);
    }
  }

  // settle() calls this for every mode whether it is on or not, so each case has to do nothing
  // when its mode is off.
  void endMode(size_t mode) {
    modeSteps_[mode] = -1;
    switch (mode) {
      case 0: if (!engineEnabled_) toggleEngine(); break;
      case 1: if (secureInput_) note("secure input off"); secureInput_ = false; break;
      case 2: if (overlay_) note("overlay off"); overlay_ = false; break;
      case 3: tapNotice(); break;
    }
  }

  // Let go of everything, end every mode, let every timer fire: nothing may
  // stay held and the core must be idle.
  void settle() {
    if (failure_) return;
    note("-- the stream goes quiet");
    // Modes go first, so that the releases that follow pass through a working tap and the core
    // sees them.
    for (size_t mode = 0; mode < modeSteps_.size(); ++mode) endMode(mode);
    for (int key : kKeys)
      if (keyDown_[key]) keyEvent(key, Kind::keyUp, false);
    for (int key : kModifierKeys)
      if (heldModifierKeys_ & modifierKeyBit(key)) modifierEvent(key, false);
    if (mouseDown_) mouseEvent(false, false);
    // A minute outlasts the longest idle timeout a preference can have, 5 seconds, plus the half
    // second a timer may be late. Timers set while others fire are handled within the same call.
    advance(60);
    if (core_.state.is<State::HintSearch>()) {
      // Search waits for the user: Escape ends it.
      keyEvent(Escape, Kind::keyDown, false);
      keyEvent(Escape, Kind::keyUp, false);
      advance(60);
    }
    if (failure_) return;
    if (!core_.state.is<State::Idle>()) fail("the core is not idle when the stream goes quiet");
    // Modifier keys are tracked in the same array under their key codes, so this finds a stuck
    // modifier as well as a stuck ordinary key.
    for (int code = 0; code < 128 && !failure_; ++code)
      if (appHeld_[code]) fail("key " + std::to_string(code) + " is left held in the application");
    if (!failure_ && !core_.pendingReleaseSuppressedKeyCodes.isEmpty())
      fail("keys are still waiting for a release to swallow when nothing is held");
  }

  // The modifier state is read from heldModifierKeys_, so a caller must update that first. Each
  // event also has to be recorded before the next one is made, since record() accepts only the
  // next ID in line.
  InputEvent makeEvent(Kind kind, int keyCode) {
    InputEvent e;
    e.id = nextID_++;
    e.kind = kind;
    e.keyCode = keyCode;
    e.timestamp = now_;
    e.modifierKeys = heldModifierKeys_;
    // Either side counts: with only Right Shift held the shift flag is set, while modifierKeys
    // still tells the two sides apart.
    e.pressedModifiers = {(heldModifierKeys_ & (kLeftCommandKey | kRightCommandKey)) != 0,
                          (heldModifierKeys_ & (kLeftShiftKey | kRightShiftKey)) != 0,
                          (heldModifierKeys_ & (kLeftOptionKey | kRightOptionKey)) != 0,
                          (heldModifierKeys_ & (kLeftControlKey | kRightControlKey)) != 0};
    e.carbonModifiersCode = carbonFromModifiers(e.pressedModifiers);
    return e;
  }

  // The keyboard model changes before the event is sent, whatever becomes of the event. keyDown_
  // is what the user's fingers do; what the application believes is kept apart in appHeld_.
  void keyEvent(int key, Kind kind, bool repeat) {
    const bool press = kind == Kind::keyDown && !repeat;
    if (kind == Kind::keyDown) keyDown_[key] = true;
    if (kind == Kind::keyUp) keyDown_[key] = false;
    InputEvent e = makeEvent(kind, key);
    e.isAutoRepeat = repeat;
    physicalInput(e, press);
    // Set only after the event was handled, so that an older release of the same key replayed
    // during the handling is still judged by the epoch of its own press.
    if (press) pressEpoch_[key] = blindEpoch_;
    lonePress_.reset();
  }

  void modifierEvent(int key, bool down) {
    const quint32 bit = modifierKeyBit(key);
    if (down) heldModifierKeys_ |= bit;
    else heldModifierKeys_ &= ~bit;
    const bool alone = down && heldModifierKeys_ == bit;
    // lonePress_ is still the one from before this event while the core handles it:
    // checkTapOracle() compares a release with the press that preceded it. Only afterwards is it
    // replaced or cleared.
    physicalInput(makeEvent(Kind::flagsChanged, key), down);
    if (down) pressEpoch_[key] = blindEpoch_;
    // The oracle for single-modifier taps: a modifier pressed with no other
    // modifier held, then released with nothing else pressed or released.
    if (alone) lonePress_ = std::make_pair(key, now_);
    else lonePress_.reset();
  }

  void mouseEvent(bool down, bool onHintWindow) {
    mouseDown_ = down;
    lonePress_.reset();
    InputEvent e = makeEvent(Kind::nonKeyboardInput, 0);
    // Only the button going down cancels a leader; the release does not.
    e.cancelsLeader = down;
    if (!engineEnabled_ || tapOff_) return slipPast(e, false);
    const bool hintVisible = core_.state.is<State::LeaderActive>() || core_.state.is<State::HintSearch>();
    // The release follows the press: once the press went to the hint window, its release does too,
    // even if the window has gone in the meantime. A press aimed at the window while no leader or
    // search is active is treated as an ordinary click.
    if ((down && onHintWindow && hintVisible) || (!down && mouseOnHint_)) {
      // The hint window's own mouse work: passes without the core.
      mouseOnHint_ = down;
      record(e, false);
      note("#%lld click %s on the hint window", static_cast<long long>(e.id), down ? "down" : "up");
      core_.notePassedWithoutCore(e);
      deliver(e.id, true);
      if (!down) {
        // Re-arms a tap leader's idle timeout.
        const auto* active = core_.state.getIf<State::LeaderActive>();
        if (active && active->leaderKey.isTap()) {
          // The new generation makes the timer that was set earlier stale, so only the one
          // scheduled here can still end the sequence.
          core_.stateGeneration += 1;
          apply({Effect::ScheduleTapLeaderTimeout{core_.stateGeneration, preferences_.tapLeaderIdleTimeout}},
                "hint window click");
        }
      }
      return;
    }
    mouseOnHint_ = false;
    physicalInput(e, down);
  }

  bool anyKeyDown() const {
    return std::any_of(std::begin(kKeys), std::end(kKeys), [this](int key) { return keyDown_[key]; });
  }

  // ---- The engine's tap callback

  void physicalInput(const InputEvent& e, bool press) {
    record(e, press);
    const bool keyboard = e.kind != Kind::nonKeyboardInput;
    // The order of these cases matters. With the engine or the tap off, the core learns nothing of
    // the event. An overlay lets keys and clicks pass and tells the core, and Secure Input does so
    // for keyboard events only, so clicks still go through the core.
    if (!engineEnabled_ || tapOff_) return slipPast(e, press);
    if (overlay_) {
      if (!core_.state.is<State::Idle>()) core_.cancelActiveInput();
      return passWithoutCore(e, "overlay");
    }
    if (keyboard && secureInput_) {
      if (!core_.state.is<State::Idle>()) core_.cancelActiveInput();
      return passWithoutCore(e, "secure input");
    }
    // Taken before the core handles the event, because checkDecision() has to know whether a
    // sequence was already under way.
    const bool wasIdle = core_.state.is<State::Idle>();
    const Effects effects = core_.handle(e, preferences_);
    countDecision(core_.lastTrace);
    describeEvent(e, effects);
    // The decision is judged before any effect is carried out; the tap oracle and the bookkeeping
    // check come after, since the latter compares the core with what the application holds once
    // the event has arrived.
    checkDecision(e, effects, press, wasIdle);
    if (failure_) return;
    apply(effects, nullptr, &e);
    checkTapOracle(e);
    checkBookkeeping();
  }

  void slipPast(const InputEvent& e, bool press) {
    // Does nothing when physicalInput() has already recorded the event; mouseEvent() comes here
    // directly and relies on it.
    record(e, press);
    note("#%lld %s slips past the switched-off tap", static_cast<long long>(e.id), eventText(e).c_str());
    deliver(e.id, true);
  }

  void passWithoutCore(const InputEvent& e, const char* why) {
    note("#%lld %s passes without the core (%s)", static_cast<long long>(e.id), eventText(e).c_str(), why);
    // Unlike slipPast(), the core is told about the event here, so its list of releases to swallow
    // can be checked right after.
    core_.notePassedWithoutCore(e);
    deliver(e.id, true);
    checkBookkeeping();
  }

  void tapNotice() {
    if (!tapOff_) return;
    tapOff_ = false;
    InputEvent e = makeEvent(Kind::tapDisabled, 0);
    // Recorded even when the engine is disabled and ignores the notice: its ID is used up, and a
    // gap would make record() drop all later events.
    record(e, false);
    if (!engineEnabled_) return;
    if (overlay_) {
      core_.cancelActiveInput();
      note("#%lld tap-disabled notice during the overlay", static_cast<long long>(e.id));
      core_.notePassedWithoutCore(e);
      return;
    }
    const Effects effects = core_.handle(e, preferences_);
    countDecision(core_.lastTrace);
    describeEvent(e, effects);
    apply(effects, nullptr, &e);
  }

  void toggleEngine() {
    engineEnabled_ = !engineEnabled_;
    if (!engineEnabled_) {
      // Everything the core knew of held keys is dropped with the reset, so the epoch moves on as
      // it does when the tap goes off. Enabling needs no such step.
      core_.reset();
      ++blindEpoch_;
    }
    note("engine %s", engineEnabled_ ? "enabled" : "disabled");
  }

  void swapTrees(int set) {
    current_ = set;
    // The new tree must be in place before the two calls below, which bring an open search and a
    // typed prefix in line with it.
    core_.bindings = trees().trees[static_cast<size_t>(set)];
    note("bindings set %d", set);
    core_.refreshHintSearchResults();
    apply(core_.revalidateLeaderActiveKeyedPrefixAfterBindingsChange(), "revalidation");
  }

  void switchApp(int set) {
    const auto* active = core_.state.getIf<State::LeaderActive>();
    note("another application comes to the front");
    // A sequence survives the switch only if its hold leader has already run an action. With Space
    // held and J run, the sequence goes on in the new application, and swapTrees() then checks it
    // against the new bindings.
    if (engineEnabled_ && !(active && active->leaderKey.isHold() && active->hasExecutedAction))
      core_.cancelActiveInput();
    swapTrees(set);
  }

  // ---- Effects

  void apply(const Effects& effects, const char* source, const InputEvent* current = nullptr) {
    if (source) note("  %s -> %s", source, describe(effects).toStdString().c_str());
    // The current event is delivered at the very end, after any replays, so that earlier keys held
    // back by the core reach the application before it. Without a current event, as with timers, a
    // pass delivers nothing.
    bool delivered = false;
    for (const Effect& effect : effects) {
      if (effect.getIf<Effect::Pass>()) delivered = current != nullptr;
      if (effect.getIf<Effect::Suppress>()) delivered = false;
      if (const auto* r = effect.getIf<Effect::Replay>())
        for (qint64 id : r->eventIDs) deliver(id, false);
      // The flag tells the two kinds of timer apart: false for the idle timeout, true for the
      // confirmation of a modifier tap.
      if (const auto* t = effect.getIf<Effect::ScheduleTapLeaderTimeout>())
        timers_.push_back({now_ + t->delay + lateness(), false, t->generation});
      if (const auto* c = effect.getIf<Effect::ScheduleSingleModifierTapConfirmation>())
        timers_.push_back({now_ + c->delay + lateness(), true, c->generation});
      if (const auto* x = effect.getIf<Effect::Execute>()) {
        // Must come before the keystroke is posted, because the posted events run through the core
        // as well and the check reads the trace of the event that caused the action.
        checkExecution(*x, current, effects);
        // The choice hangs on the binding's ID and not on a random draw, so one binding either
        // posts a keystroke whenever it runs or does not post at all.
        if (x->bindingID.toString().at(1).unicode() % 2) postKeystroke();
      }
      if (failure_) return;
    }
    if (current && delivered) deliver(current->id, false);
  }

  // An action types Command-C: the tap sees the app's own marked events.
  void postKeystroke() {
    // The two flagsChanged events for key 55 are its press and release: the exclusive-or sets the
    // bit at the first and clears it at the last, so both C events carry it.
    const std::pair<Kind, int> keys[] = {{Kind::flagsChanged, 55}, {Kind::keyDown, C}, {Kind::keyUp, C}, {Kind::flagsChanged, 55}};
    quint32 posted = 0;
    for (const auto& [kind, key] : keys) {
      if (kind == Kind::flagsChanged) posted ^= modifierKeyBit(key);
      InputEvent e = makeEvent(kind, key);
      e.isSelfGenerated = true;
      // Replaces the modifiers held on the keyboard, so the posted events carry just their own
      // Command key.
      e.modifierKeys = posted;
      records_.push_back({kind, key, false, false, true});
      const Effects effects = core_.handle(e, preferences_);
      countDecision(core_.lastTrace);
      // Even in the middle of a sequence the core must answer a marked event with a single pass
      // and nothing else.
      if (effects != Effects{Effect::Pass{e.id}}) return fail("a posted keystroke was not passed untouched");
      deliver(e.id, false);
    }
  }

  // Timers may fire late (a busy thread, the pointer resting on the hint
  // window): every eighth one by up to half a second, the same in every run.
  double lateness() {
    // The hash of a running count stands in for a random draw. Its top three bits are zero for
    // about one timer in eight, and other bits then give 0 to 499 milliseconds. The first four
    // timers of a stream are on time; the fifth hashes to 387276917 and is 0.3 seconds late.
    const std::uint32_t hash = static_cast<std::uint32_t>(++timerCount_) * 2654435761u;
    return (hash >> 29) == 0 ? ((hash >> 8) % 500) / 1000.0 : 0;
  }

  // Timers fire in the order they fall due, with the clock set to each one's time, and those due
  // exactly at the end still fire. The earliest is looked up anew each round because carrying out
  // effects may add timers.
  void advance(double seconds) {
    const double until = now_ + seconds;
    for (;;) {
      auto due = std::min_element(timers_.begin(), timers_.end(),
                                  [](const Timer& a, const Timer& b) { return a.due < b.due; });
      if (due == timers_.end() || due->due > until) break;
      // Copied and removed before it fires: apply() may append to timers_, which would leave the
      // iterator invalid.
      const Timer timer = *due;
      timers_.erase(due);
      now_ = std::max(now_, timer.due);
      // Read before the call, since a timer that acts may itself change the generation.
      const qint64 generationBefore = core_.stateGeneration;
      const Effects effects = timer.confirmation
                                  ? core_.singleModifierTapConfirmationEffects(timer.generation, preferences_)
                                  : core_.tapLeaderTimeoutEffects(timer.generation);
      if (!effects.empty()) countDecision(core_.lastTrace);
      // Under a transcript a timer without effects is applied too, just so that its firing shows
      // up in the log.
      if (!effects.empty() || transcript_)
        apply(effects, timer.confirmation ? "confirmation timer" : "idle timer");
      for (const Effect& e : effects)
        if (e.getIf<Effect::Pass>() || e.getIf<Effect::Suppress>() || e.getIf<Effect::Replay>() ||
            e.getIf<Effect::Execute>())
          return fail("a timer decided about an event or ran an action");
      // A timer set for an earlier state may still fire, as nothing here removes it, but it must
      // not have any effect.
      if (timer.generation != generationBefore && !effects.empty()) return fail("a stale timer acted");
      if (failure_) return;
    }
    now_ = until;
  }

  // ---- The application

  void record(const InputEvent& e, bool press) {
    // IDs and records grow in step, so an event is new only if its ID is one past the last record.
    // With 6 records, event 7 is added and a second call for it does nothing.
    if (static_cast<size_t>(e.id) != records_.size() + 1) return;  // already recorded
    records_.push_back({e.kind, e.keyCode, press, e.isAutoRepeat, e.isSelfGenerated});
  }

  // Models the focused application. With withoutCore set, the checks for held keys and order are
  // skipped, since the core had no say in the event, but a double delivery is still a failure.
  void deliver(qint64 id, bool withoutCore) {
    if (failure_) return;
    if (id < 1 || id > static_cast<qint64>(records_.size())) return fail("an unknown event was delivered");
    if (delivered_.size() <= static_cast<size_t>(id)) delivered_.resize(static_cast<size_t>(id) + 1, 0);
    if (delivered_[static_cast<size_t>(id)]) return fail("event #" + std::to_string(id) + " reached the application twice");
    delivered_[static_cast<size_t>(id)] = 1;
    const Record& r = records_[static_cast<size_t>(id - 1)];
    // Posted events, clicks and tap notices count for the double delivery check only and leave the
    // held keys as they are.
    if (r.marked || r.kind == Kind::nonKeyboardInput || r.kind == Kind::tapDisabled) return;
    const bool isModifier = r.kind == Kind::flagsChanged;
    if (isModifier && !modifierKeyBit(r.keyCode)) return;
    bool& held = appHeld_[r.keyCode];
    auto what = [&] { return "#" + std::to_string(id) + " (key " + std::to_string(r.keyCode) + ")"; };
    // A modifier event looks the same for both directions, so its direction comes from the press
    // flag stored when it was recorded.
    const bool goesDown = isModifier ? r.press : r.kind == Kind::keyDown;
    if (goesDown && (r.press || r.repeat)) {
      if (r.press && !r.repeat) {
        if (held && !withoutCore) return fail("press " + what() + " reaches the application while it holds the key");
        // Presses must arrive in the order they were made. If press #9 has arrived and the core
        // then replays press #7, the user's typing would come out reversed.
        if (!withoutCore && id < lastPressDelivered_)
          return fail("press " + what() + " reaches the application after a later press");
        // Presses that bypassed the core move the mark too, so one the core still held back from
        // before them can no longer be replayed.
        lastPressDelivered_ = std::max(lastPressDelivered_, id);
      } else if (!held && !withoutCore && pressEpoch_[r.keyCode] == blindEpoch_) {
        // (After the tap was blind, the swallowed press is forgotten: its
        // repeats then reach the application, which takes them as a press.)
        return fail("repeat " + what() + " reaches the application, which does not hold the key");
      }
      held = true;
      return;
    }
    // The check applies only when the key was pressed in the current epoch. A press from epoch 0
    // followed by the tap going off makes the epoch 1, and its release may then arrive although
    // the application does not hold the key.
    if (!held && !withoutCore && pressEpoch_[r.keyCode] == blindEpoch_)
      return fail("release " + what() + " reaches the application, which does not hold the key");
    held = false;
  }

  // ---- Invariants

  void checkDecision(const InputEvent& e, const Effects& effects, bool press, bool wasIdle) {
    // Counts the passes and suppressions that name this very event. None would leave its fate
    // open, and two would contradict each other.
    int decisions = 0;
    bool swallowed = false;
    for (const Effect& effect : effects) {
      if (const auto* p = effect.getIf<Effect::Pass>()) {
        decisions += p->eventID == e.id;
        swallowed = false;
      }
      if (const auto* s = effect.getIf<Effect::Suppress>()) {
        decisions += s->eventID == e.id;
        swallowed = true;
      }
    }
    if (decisions != 1) return fail("the event needs exactly one pass or suppress");
    bool replayed = false;
    for (const Effect& effect : effects)
      if (const auto* r = effect.getIf<Effect::Replay>())
        replayed |= std::find(r->eventIDs.begin(), r->eventIDs.end(), e.id) != r->eventIDs.end();
    // A press may be swallowed when it starts, continues or ends a sequence. If the core was idle
    // before and after and the press is not among the replayed events either, the user's key is
    // simply lost.
    if (press && swallowed && !replayed && wasIdle && core_.state.is<State::Idle>())
      fail("a press was swallowed outside any sequence");
  }

  void checkTapOracle(const InputEvent& e) {
    if (!core_.lastTrace) return;
    // A combo on a modifier key starts only when that key goes down.
    if (e.kind == Kind::flagsChanged && core_.lastTrace->getIf<Core::DecisionTrace::LeaderActivated>() &&
        !(heldModifierKeys_ & modifierKeyBit(e.keyCode)))
      return fail("a leader started on the release of a modifier key");
    if (!core_.lastTrace->getIf<Core::DecisionTrace::SingleModifierTapPending>()) return;
    // The tap has to be the release of the same key that went down alone, with no modifier left
    // held and in less than the maximum time. At a limit of 0.35 a release after 0.34 seconds is a
    // tap, one after 0.36 is not.
    if (!lonePress_ || lonePress_->first != e.keyCode || heldModifierKeys_ != 0 ||
        !(preferences_.singleModifierTapMaximumDuration > now_ - lonePress_->second))
      fail("a single-modifier tap that nobody made");
  }

  // The trace read here has to be that of the event in current, so this must run before anything
  // else goes through the core.
  void checkExecution(const Effect::Execute& x, const InputEvent* current, const Effects& effects) {
    if (!current) return fail("an action ran without a key");
    int executions = 0;
    for (const Effect& effect : effects) executions += effect.getIf<Effect::Execute>() != nullptr;
    if (executions != 1) return fail("one key ran several actions");
    // The one case in which an action runs on a release: a search result chosen with Return or
    // keypad Enter.
    const bool searchReturn = current->kind == Kind::keyUp &&
                              (current->keyCode == Return || current->keyCode == KeypadEnterKey) &&
                              core_.lastTrace && core_.lastTrace->getIf<Core::DecisionTrace::HintSearchActionTriggered>();
    if (current->kind != Kind::keyDown && !searchReturn) return fail("an action ran on something else than a trigger press");
    // A repeat may run an action if the application never got the press. If it holds the key, the
    // user is typing that character and the repeat belongs to it.
    if (current->kind == Kind::keyDown && current->isAutoRepeat && appHeld_[current->keyCode])
      return fail("a repeat of a key the application holds ran an action");
    // Follows the typed triggers from the leader through the tree in force right now, so an action
    // from a tree that was swapped out is caught unless the same binding is reached there as well.
    const RuntimeBindingNode* root = core_.bindings.find(x.leaderKey);
    const RuntimeBindingNode* reached = root ? Core::node(x.triggerKeys, *root) : nullptr;
    if (!reached || !reached->action || reached->action->bindingID != x.bindingID)
      fail("an action ran for a binding that is not current");
  }

  void checkBookkeeping() {
    // While the tap or the engine is off, events reach the application without the core knowing,
    // so the two views may differ for a while.
    if (failure_ || tapOff_ || !engineEnabled_) return;
    // A key the application holds must never wait for its release to be
    // swallowed: it would stay held.
    for (int code : core_.pendingReleaseSuppressedKeyCodes.values())
      if (code >= 0 && code < 128 && appHeld_[code])
        return fail("key " + std::to_string(code) + " is held in the application but its release would be swallowed");
  }

  // ---- Transcript

  std::string eventText(const InputEvent& e) const {
    std::string text;
    switch (e.kind) {
      case Kind::keyDown: text = e.isAutoRepeat ? "repeat " : "down "; break;
      case Kind::keyUp: text = "up "; break;
      // The direction is read from the modifier state in the event, which was updated before the
      // event was made.
      case Kind::flagsChanged: text = (e.modifierKeys & modifierKeyBit(e.keyCode)) ? "modifier down " : "modifier up "; break;
      case Kind::nonKeyboardInput: return e.cancelsLeader ? "mouse down" : "mouse up";
      case Kind::tapDisabled: return "tap disabled";
    }
    return text + std::to_string(e.keyCode);
  }

  void describeEvent(const InputEvent& e, const Effects& effects) {
    // Leaves before any text is built, which matters because the great majority of events run
    // without a transcript. The temporary strings below live until the call to note() has
    // returned.
    if (!transcript_) return;
    note("#%lld t=%.3f %s%s -> %s [%s]", static_cast<long long>(e.id), e.timestamp, eventText(e).c_str(),
         e.modifierKeys ? (" mods=" + std::to_string(e.modifierKeys)).c_str() : "",
         describe(effects).toStdString().c_str(),
         core_.lastTrace ? core_.lastTrace->debugDescription().toStdString().c_str() : "");
  }

  // The member function's hidden this counts as argument 1, so the format is argument 2 and its
  // values begin at 3.
  __attribute__((format(printf, 2, 3))) void note(const char* format, ...) {
    if (!transcript_) return;
    // A longer line is cut off at 511 characters by vsnprintf, not written past the end.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log_ << "  " << line << "\n";
  }

  void fail(const std::string& message) {
    // The first failure is kept, since later ones may only follow from it; the transcript shows
    // them all.
    if (!failure_) failure_ = Failure{message};
    note("!! %s", message.c_str());
  }

  struct Timer {
    double due;
    bool confirmation;
    qint64 generation;
  };

  bool transcript_;
  std::ostringstream log_;
  Core core_;
  // All streams start with the same preferences and differ only once a changePreferences step
  // comes.
  Core::Preferences preferences_ = preferencesFor(1);
  int current_ = 0;
  double now_ = 100;
  qint64 nextID_ = 1;
  std::vector<Timer> timers_;
  int timerCount_ = 0;
  std::vector<Record> records_;
  // Indexed by the event ID itself, so slot 0 stays unused.
  std::vector<std::uint8_t> delivered_;
  std::array<bool, 128> keyDown_{};
  // Differs from keyDown_ whenever the core swallowed a press or still holds it back.
  std::array<bool, 128> appHeld_{};
  // The value of blindEpoch_ at the last press of each key.
  std::array<int, 128> pressEpoch_{};
  int blindEpoch_ = 0;
  quint32 heldModifierKeys_ = 0;
  bool mouseDown_ = false;
  bool mouseOnHint_ = false;
  bool engineEnabled_ = true;
  bool secureInput_ = false;
  bool overlay_ = false;
  bool tapOff_ = false;
  qint64 lastPressDelivered_ = 0;
  // The modifier key pressed alone and the time of that press; empty as soon as another key,
  // modifier or click comes in.
  std::optional<std::pair<int, double>> lonePress_;
  std::array<int, 4> modeSteps_{-1, -1, -1, -1};  // steps left of each mode, -1 when off
  std::vector<std::pair<int, int>> releaseAfter_;  // keys to let go after so many steps
  std::optional<Failure> failure_;
};

std::vector<Op> randomStream(std::mt19937& rng, int length) {
  // Gives 0 to n - 1, so n must be above 0.
  auto random = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto pause = [&](double seconds) { return Op{Op::advance, 0, seconds}; };
  auto press = [&](int key, int steps) { return Op{Op::toggleKey, key, static_cast<double>(steps)}; };
  auto triggerKey = [&] {
    constexpr int triggers[] = {J, K, V, U, Z, G, M, A, Slash, Slash, Return, KeypadEnterKey, Down, Tab, N, Escape, Delete};
    return triggers[random(static_cast<int>(std::size(triggers)))];
  };
  std::vector<Op> ops;
  ops.reserve(static_cast<size_t>(length) + 64);
  // Four of the fourteen draws add a gesture, and every round adds one random step after it, so
  // gestures run into each other's held keys and modes.
  while (static_cast<int>(ops.size()) < length) {
    // Now and then a typical gesture, surrounded by random noise.
    switch (random(14)) {
      case 0: {  // hold a leader, type triggers (maybe search), let go
        const int leader = random(4) == 0 ? Quote : Space;
        // Pressing with 0 steps keeps the leader down until the same step at the end of the
        // gesture toggles it up. If the noise before left it held, the two swap roles, which is a
        // valid stream too.
        ops.push_back(press(leader, 0));
        // The long pause outlasts an activation delay of 0.2 but not one of 0.5; the short one
        // outlasts only 0.02.
        ops.push_back(pause(random(3) == 0 ? 0.03 : 0.25));
        if (random(4) == 0) ops.push_back({Op::repeatKey, leader, 0});
        for (int n = random(6); n > 0; --n) {
          constexpr int bound[] = {J, K, V, U, Z};
          const int key = random(2) ? bound[random(5)] : triggerKey();
          // Held for one to three further steps, so a key often overlaps the next one, as in fast
          // typing.
          ops.push_back(press(key, 1 + random(3)));
          if (random(3) == 0) ops.push_back({Op::repeatKey, key, 0});
          ops.push_back(pause(0.01 + random(100) / 1000.0));
        }
        ops.push_back(press(leader, 0));
        break;
      }
      case 1: {  // tap a modifier alone, then triggers
        const int modifier = kModifierKeys[random(static_cast<int>(std::size(kModifierKeys)))];
        ops.push_back({Op::toggleModifier, modifier, 0});
        // At most 49 milliseconds, within even the shortest tap limit of 0.1 seconds.
        ops.push_back(pause(random(50) / 1000.0));
        ops.push_back({Op::toggleModifier, modifier, 0});
        ops.push_back(pause(random(2) ? 0.04 : 0.01));
        for (int n = random(4); n > 0; --n) ops.push_back(press(triggerKey(), random(2)));
        break;
      }
      case 2: {  // Option-Space or Right Control, then triggers
        if (random(2)) {
          // Two further steps keep Option down while Space is pressed in the next one.
          ops.push_back({Op::toggleModifier, random(2) ? 58 : 61, 2});
          ops.push_back(press(Space, 1));
        } else {
          ops.push_back({Op::toggleModifier, 62, 1});
        }
        for (int n = random(4); n > 0; --n) ops.push_back(press(triggerKey(), random(2)));
        break;
      }
      case 3: {  // a search run with Return or keypad Enter, the other one maybe held from before
        const int enter = random(2) ? Return : KeypadEnterKey;
        const int other = enter == Return ? KeypadEnterKey : Return;
        const bool otherHeld = random(2);
        if (otherHeld) ops.push_back(press(other, 0));
        ops.push_back(press(Space, 0));
        ops.push_back(pause(0.25));
        ops.push_back(press(Slash, 1));
        if (random(2)) ops.push_back(press(triggerKey(), 1));
        ops.push_back(press(enter, 0));
        // The other Enter key goes up between the press and the release of the one that was just
        // pressed, so the core has to tell the two apart.
        if (otherHeld) ops.push_back(press(other, 0));
        ops.push_back(press(enter, 0));
        ops.push_back(press(Space, 0));
        break;
      }
      default:
        break;
    }
    const int choice = random(1000);
    Op op;
    // Out of 1000: 280 pauses, 280 key toggles, 80 repeats, 120 modifiers, 170 clicks, 15 tree
    // swaps, 10 application switches, 35 modes and 10 preference changes.
    if (choice < 280) {
      op.type = Op::advance;
      const int scale = random(20);
      // One pause in twenty lasts 1 to 10 seconds and lets idle timeouts run out, seven last 1 to
      // 60 milliseconds, and the other twelve 60 to 399.
      op.value = scale == 0 ? 1 + random(9000) / 1000.0 : (scale < 8 ? 0.001 + random(60) / 1000.0 : 0.06 + random(340) / 1000.0);
    } else if (choice < 560) {
      op = {Op::toggleKey, kTypedKeys[random(static_cast<int>(std::size(kTypedKeys)))],
            static_cast<double>(random(4) == 0 ? 0 : random(random(8) == 0 ? 40 : 5))};
    } else if (choice < 640) {
      op = {Op::repeatKey, kTypedKeys[random(static_cast<int>(std::size(kTypedKeys)))], 0};
    } else if (choice < 760) {
      op = {Op::toggleModifier, kModifierKeys[random(static_cast<int>(std::size(kModifierKeys)))],
            static_cast<double>(random(4) == 0 ? 0 : random(random(8) == 0 ? 40 : 5))};
    } else if (choice < 930) {
      op = {Op::toggleMouse, random(3) == 0 ? 1 : 0, 0};
    } else if (choice < 945) {
      op = {Op::swapTrees, random(3), 0};
    } else if (choice < 955) {
      op = {Op::switchApp, random(3), 0};
    } else if (choice < 990) {
      constexpr Op::Type modes[] = {Op::disableEngine, Op::secureInput, Op::overlay, Op::tapOff};
      // Mostly under 8 steps, but a quarter of the modes may last up to 59, long enough for whole
      // gestures to pass under them.
      op = {modes[random(4)], random(random(4) == 0 ? 60 : 8), 0};
    } else {
      op = {Op::changePreferences, random(1 << 20), 0};
    }
    ops.push_back(op);
  }
  // The last gesture may overshoot the length. Cutting it short is harmless, as settle() lets go
  // of whatever it left held.
  ops.resize(static_cast<size_t>(length));
  return ops;
}

// Any failure counts, not just the one first found, so a shrunk stream may fail with another
// message; the report therefore prints both.
bool fails(const std::vector<Op>& ops) { return StreamRun(false).run(ops).has_value(); }

// Drops ever smaller runs of steps while the stream still fails.
std::vector<Op> shrink(std::vector<Op> ops) {
  // From 2000 steps the runs are 1000, 500, 250, 125, 62 and so on down to 1. An empty stream
  // gives 0 and skips the loop.
  for (size_t chunk = ops.size() / 2; chunk >= 1; chunk /= 2) {
    bool removed = true;
    while (removed) {
      removed = false;
      // After a removal start stays put, because the steps behind the gap have moved up to it. A
      // size is tried again until a full pass removes nothing.
      for (size_t start = 0; start + chunk <= ops.size();) {
        std::vector<Op> candidate(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(start));
        candidate.insert(candidate.end(), ops.begin() + static_cast<std::ptrdiff_t>(start + chunk), ops.end());
        if (fails(candidate)) {
          ops = std::move(candidate);
          removed = true;
        } else {
          start += chunk;
        }
      }
    }
  }
  // A key's press and release only go together: try dropping both.
  for (size_t i = 0; i < ops.size(); ++i) {
    for (size_t j = i + 1; j < ops.size(); ++j) {
      // Any two equal steps are tried as a pair, not only a press with its release: two pauses
      // match as well.
      if (ops[j].type != ops[i].type || ops[j].key != ops[i].key) continue;
      std::vector<Op> candidate = ops;
      // The later one goes first, so that index i still points at the right step.
      candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(j));
      candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(i));
      if (fails(candidate)) {
        ops = std::move(candidate);
        j = i;  // look again from the same place
      }
    }
  }
  return ops;
}

unsigned streamSeed() {
  // Text that is not a number is read as seed 0.
  if (const char* fixed = std::getenv("ORVANE_ENGINE_STREAM_SEED")) return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
  return std::random_device{}();
}

TEST(KeyEventEngineCoreStreams, NoKeyIsStuckLostOrPhantomInAMillionEvents) {
  const unsigned seed = streamSeed();
  std::printf("key engine streams: seed %u (repeat with ORVANE_ENGINE_STREAM_SEED=%u)\n", seed, seed);
  constexpr qint64 kEvents = 1'000'000;
  // Stream n is made from the seed and n alone, so a run repeats exactly
  // whichever worker thread takes which stream.
  std::atomic<qint64> events{0};
  std::atomic<int> nextStream{0};
  std::mutex failureLock;
  std::optional<std::tuple<int, std::vector<Op>, Failure>> firstFailure;
  auto worker = [&] {
    // Checked only between streams, so a worker finishes the one it began and the total ends
    // somewhat above the target.
    while (events.load() < kEvents) {
      const int n = nextStream++;
      std::seed_seq sequence{seed, static_cast<unsigned>(n)};
      std::mt19937 rng(sequence);
      const std::vector<Op> ops = randomStream(rng, 2000);
      StreamRun run(false);
      const auto failure = run.run(ops);
      events += run.eventCount();
      if (failure) {
        std::lock_guard lock(failureLock);
        // Several workers may fail at about the same time; the lowest stream number among them is
        // reported.
        if (!firstFailure || std::get<0>(*firstFailure) > n) firstFailure.emplace(n, ops, *failure);
        events += kEvents;  // the others stop too
      }
    }
  };
  // hardware_concurrency() may return 0 when the number is unknown, and the lower bound then still
  // gives one worker.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(worker);
  // After the joins no worker is left, so firstFailure and the counts can be read without the
  // lock.
  for (auto& w : workers) w.join();
  if (firstFailure) {
    const auto& [n, ops, failure] = *firstFailure;
    const std::vector<Op> shrunk = shrink(ops);
    // A fresh run of the shrunk stream, this time with the transcript on; logging was off in the
    // search to keep it fast.
    StreamRun replay(true);
    const auto again = replay.run(shrunk);
    // FAIL returns from the test, so the statistics below appear only after a run without
    // failures.
    FAIL() << "stream " << n << " of seed " << seed << ": " << failure.message << "\nshrunk to " << shrunk.size()
           << " steps" << (again ? " (" + again->message + ")" : std::string()) << ":\n"
           << replay.transcript();
  }
  std::printf("key engine streams: %d streams, %lld events; decisions:", nextStream.load(),
              static_cast<long long>(events.load()));
  for (size_t i = 0; i < traceCounts().size(); ++i)
    std::printf(" %s %lld", kDecisionNames[i], static_cast<long long>(traceCounts()[i].load()));
  std::printf("\n");
}

}  // namespace
