// Long random streams of key, modifier and mouse events, with timers firing at
// random moments, must never leave a key held in the focused application nor
// deliver an event twice or out of order.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "KeyEventEngineCoreTimeline.h"

using namespace enginetest;
using namespace enginetest::keys;

namespace {

struct RecordedEvent {
  InputEvent event;
  bool isPress = false;  // key down (fresh or repeat) or modifier press
};

// Carries out effects the way the engine does and watches what the focused
// application receives.
class StreamSimulator {
 public:
  // The bindings switch between the two sets at random moments, as they do
  // when the frontmost application changes.
  StreamSimulator(unsigned seed, const Core::Preferences& preferences, std::array<RuntimeBindings, 2> bindings)
      : rng_(seed), preferences_(preferences), bindings_(std::move(bindings)) {
    core_.bindings = bindings_[0];
  }

  void run(int eventCount) {
    for (int i = 0; i < eventCount && !::testing::Test::HasFailure(); ++i) step();
    // Let go of everything, then let every timer fire.
    for (int key : std::set<int>(keysDown_)) release(key);
    for (int key : std::set<int>(modifiersDown_)) changeModifier(key, false);
    if (mouseDown_) mouseButton(false);
    advance(60);
    for (const auto& [key, down] : appKeyDown_) {
      EXPECT_FALSE(down) << "key " << key << " is left held in the application" << history();
    }
  }

 private:
  static constexpr int kKeys[] = {Space, J, K, V, U, Z, G, M, A, F, Slash, Return, Down, Escape, N, Delete};
  static constexpr int kModifiers[] = {Command, RightCommand, Shift, Option};

  int random(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  void step() {
    const int choice = random(100);
    if (choice < 30) {
      advance(std::uniform_real_distribution<double>(0.002, 0.4)(rng_) * (random(8) == 0 ? 20 : 1));
    } else if (choice < 55) {
      const int key = kKeys[random(std::size(kKeys))];
      if (keysDown_.count(key)) release(key);
      else press(key);
    } else if (choice < 65) {
      if (!keysDown_.empty()) {
        auto it = keysDown_.begin();
        std::advance(it, random(static_cast<int>(keysDown_.size())));
        repeat(*it);
      }
    } else if (choice < 88) {
      const int key = kModifiers[random(std::size(kModifiers))];
      changeModifier(key, !modifiersDown_.count(key));
    } else if (choice < 97) {
      mouseButton(!mouseDown_);
    } else {
      current_ = 1 - current_;
      core_.bindings = bindings_[static_cast<size_t>(current_)];
      log_.push_back(QStringLiteral("bindings switched to set %1").arg(current_));
      core_.refreshHintSearchResults();
      apply(core_.revalidateLeaderActiveKeyedPrefixAfterBindingsChange());
    }
  }

  std::array<bool, 4> pressedModifiers() const {
    std::array<bool, 4> pressed{};
    for (int key : modifiersDown_) pressed[static_cast<size_t>(*singleTapModifierForKeyCode(key))] = true;
    return pressed;
  }

  InputEvent makeEvent(InputEvent::Kind kind, int keyCode) {
    InputEvent e;
    e.id = nextID_++;
    e.kind = kind;
    e.keyCode = keyCode;
    e.timestamp = now_;
    e.pressedModifiers = pressedModifiers();
    e.carbonModifiersCode = carbonFromModifiers(e.pressedModifiers);
    return e;
  }

  void press(int key) {
    keysDown_.insert(key);
    send(makeEvent(InputEvent::Kind::keyDown, key), true);
  }
  void repeat(int key) {
    InputEvent e = makeEvent(InputEvent::Kind::keyDown, key);
    e.isAutoRepeat = true;
    send(e, true);
  }
  void release(int key) {
    keysDown_.erase(key);
    send(makeEvent(InputEvent::Kind::keyUp, key), false);
  }
  void changeModifier(int key, bool down) {
    if (down) modifiersDown_.insert(key);
    else modifiersDown_.erase(key);
    send(makeEvent(InputEvent::Kind::flagsChanged, key), down);
  }
  void mouseButton(bool down) {
    mouseDown_ = down;
    InputEvent e = makeEvent(InputEvent::Kind::nonKeyboardInput, 0);
    e.cancelsLeader = down;
    send(e, down);
  }

  void send(const InputEvent& event, bool isPress) {
    events_[event.id] = {event, isPress};
    log_.push_back(QStringLiteral("%1: kind %2 key %3%4 at %5 in %6")
                       .arg(event.id)
                       .arg(static_cast<int>(event.kind))
                       .arg(event.keyCode)
                       .arg(event.isAutoRepeat ? QStringLiteral(" (repeat)") : QString())
                       .arg(now_)
                       .arg(core_.state.value.index()));
    const Effects effects = core_.handle(event, preferences_);
    int decisions = 0;
    for (const Effect& e : effects) {
      if (const auto* p = e.getIf<Effect::Pass>(); p && p->eventID == event.id) ++decisions;
      if (const auto* s = e.getIf<Effect::Suppress>(); s && s->eventID == event.id) ++decisions;
    }
    EXPECT_EQ(decisions, 1) << "event " << event.id << " needs exactly one pass or suppress: "
                            << describe(effects).toStdString() << history();
    apply(effects);
  }

  void apply(const Effects& effects) {
    log_.push_back(QStringLiteral("   -> ") + describe(effects));
    for (const Effect& e : effects) {
      if (const auto* p = e.getIf<Effect::Pass>()) deliver(p->eventID);
      if (const auto* r = e.getIf<Effect::Replay>())
        for (qint64 id : r->eventIDs) deliver(id);
      if (const auto* t = e.getIf<Effect::ScheduleTapLeaderTimeout>())
        timers_.insert({now_ + t->delay, nextTimer_++, false, t->generation});
      if (const auto* c = e.getIf<Effect::ScheduleSingleModifierTapConfirmation>())
        timers_.insert({now_ + c->delay, nextTimer_++, true, c->generation});
    }
  }

  void advance(double seconds) {
    const double until = now_ + seconds;
    while (!timers_.empty() && std::get<0>(*timers_.begin()) <= until) {
      const auto [due, order, confirmation, generation] = *timers_.begin();
      timers_.erase(timers_.begin());
      now_ = std::max(now_, due);
      log_.push_back(QStringLiteral("timer %1 for generation %2 at %3").arg(confirmation).arg(generation).arg(now_));
      apply(confirmation ? core_.singleModifierTapConfirmationEffects(generation, preferences_)
                         : core_.tapLeaderTimeoutEffects(generation));
    }
    now_ = until;
  }

  void deliver(qint64 id) {
    ASSERT_TRUE(delivered_.insert(id).second) << "event " << id << " delivered twice" << history();
    const RecordedEvent& recorded = events_.at(id);
    const InputEvent& e = recorded.event;
    if (e.kind == InputEvent::Kind::nonKeyboardInput) return;
    auto& last = lastDeliveredByKey_[e.keyCode];
    EXPECT_LT(last, id) << "events of key " << e.keyCode << " delivered out of order" << history();
    last = id;
    bool& down = appKeyDown_[e.keyCode];
    if (e.isAutoRepeat) {
      EXPECT_TRUE(down) << "repeat " << id << " of key " << e.keyCode << " reaches the app while it is up"
                        << history();
    } else if (recorded.isPress) {
      EXPECT_FALSE(down) << "press " << id << " of key " << e.keyCode << " reaches the app twice" << history();
      down = true;
    } else {
      EXPECT_TRUE(down) << "release " << id << " of key " << e.keyCode << " reaches the app without its press"
                        << history();
      down = false;
    }
  }

  std::string history() const {
    std::string out = "\nhistory (last 40):";
    const size_t from = log_.size() > 40 ? log_.size() - 40 : 0;
    for (size_t i = from; i < log_.size(); ++i) out += "\n  " + log_[i].toStdString();
    return out;
  }

  std::mt19937 rng_;
  Core::Preferences preferences_;
  std::array<RuntimeBindings, 2> bindings_;
  int current_ = 0;
  Core core_;
  double now_ = 100;
  qint64 nextID_ = 1;
  int nextTimer_ = 0;
  std::set<int> keysDown_;
  std::set<int> modifiersDown_;
  bool mouseDown_ = false;
  std::map<qint64, RecordedEvent> events_;
  std::set<qint64> delivered_;
  std::map<int, qint64> lastDeliveredByKey_;
  std::map<int, bool> appKeyDown_;
  std::set<std::tuple<double, int, bool, qint64>> timers_;
  std::vector<QString> log_;
};

Bindings streamBindings() {
  const LeaderKey space = LeaderKey::hold(Space, true);
  const LeaderKey pureF = LeaderKey::hold(F, false);
  const LeaderKey optionSpace = LeaderKey::tap(HotKey::combo(Space, kOpt));
  const LeaderKey command = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));
  const LeaderKey shift = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::shift));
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
      .add("sa", shift, {A});
  return b;
}

TEST(KeyEventEngineCoreStreams, NoKeyIsLeftHeldLostOrDeliveredTwice) {
  // The second set drops the longer paths and the Command leader.
  Bindings other;
  other.add("j", LeaderKey::hold(Space, true), {J}).add("v", LeaderKey::hold(Space, true), {V});
  const std::array<RuntimeBindings, 2> bindings = {streamBindings().tree(), other.tree()};
  for (bool strict : {false, true}) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << (strict ? " strict" : " relaxed"));
      Core::Preferences preferences;
      preferences.strictNormalTypingReplayOrdering = strict;
      preferences.tapPreservingHoldLeaderActivationDelay = seed % 3 == 0 ? 0.02 : 0.2;
      StreamSimulator simulator(seed, preferences, bindings);
      simulator.run(400);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
