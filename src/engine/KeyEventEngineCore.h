#pragma once
// The key engine's decision maker: a pure, synchronous state machine.
//
// Every tapped keyboard, mouse or tap-disabled event becomes one InputEvent;
// handle() answers it with an ordered list of Effects (pass, swallow or replay
// events, run an action, drive the hint window, schedule timers, post
// notifications), which the caller carries out in list order, and records one
// DecisionTrace in lastTrace. The core reads no clock (times come in the
// events), posts nothing and starts no timer: every timer is an effect stamped
// with the state generation current after the decision that made it, and the
// two timer entry points do nothing when that generation is no longer current,
// so timers never need cancelling.
//
// Keys stay balanced in the focused application: when the core swallows a
// key's press its release is swallowed too, even after the sequence ended
// (pendingReleaseSuppressedKeyCodes), and the release of a key whose press
// reached the application is never swallowed. Replayed events keep their typing
// order and are never replayed twice.
//
// Only one thread uses a core; it holds no lock.
#include <QString>
#include <QUuid>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "engine/HintSearch.h"
#include "engine/RuntimeBindingTree.h"
#include "model/Action.h"
#include "model/HotKey.h"
#include "model/KeyCodes.h"
#include "model/LeaderKey.h"
#include "store/NotificationNames.h"

// The physical modifier keys, one bit each, as the core sees them held
// (left and right apart, and fn).
enum ModifierKeyBit : quint32 {
  kLeftCommandKey = 1u << 0,
  kRightCommandKey = 1u << 1,
  kLeftShiftKey = 1u << 2,
  kRightShiftKey = 1u << 3,
  kLeftOptionKey = 1u << 4,
  kRightOptionKey = 1u << 5,
  kLeftControlKey = 1u << 6,
  kRightControlKey = 1u << 7,
  kFunctionKey = 1u << 8,
};
inline constexpr int kFunctionKeyCode = KeyCodes::function;
// The bit of a modifier key code (55, 54, 56, 60, 58, 61, 59, 62 and fn 63); 0
// for any other key.
quint32 modifierKeyBit(int keyCode);

// A small set of key codes kept as a sorted array (the sets the core keeps
// hold a handful of keys at most).
class KeyCodeSet {
 public:
  KeyCodeSet() = default;
  KeyCodeSet(std::initializer_list<int> codes);
  bool contains(int keyCode) const;
  void insert(int keyCode);
  // True when the code was present.
  bool remove(int keyCode);
  void clear() { codes_.clear(); }
  bool isEmpty() const { return codes_.empty(); }
  size_t size() const { return codes_.size(); }
  const std::vector<int>& values() const { return codes_; }
  bool operator==(const KeyCodeSet&) const = default;

 private:
  std::vector<int> codes_;
};

class KeyEventEngineCore {
 public:
  // ---- Input

  struct InputEvent {
    enum class Kind { keyDown, keyUp, flagsChanged, nonKeyboardInput, tapDisabled };

    qint64 id = 0;  // the engine's number for the event; effects name events by it
    Kind kind = Kind::keyDown;
    // For nonKeyboardInput: a mouse button going down cancels an active leader.
    bool cancelsLeader = false;
    int keyCode = 0;         // macOS virtual key code
    double timestamp = 0;    // seconds
    // Modifier keys held according to the event's flags, indexed by
    // SingleTapModifier (command, shift, option, control).
    std::array<bool, 4> pressedModifiers{};
    quint32 carbonModifiersCode = 0;  // the same as a Carbon mask
    // The physical modifier keys held after the event (ModifierKeyBit). On a
    // flags change, keyCode is the modifier key that changed, so whether it
    // went down or up is told even while the key on the other side is held.
    quint32 modifierKeys = 0;
    bool isSelfGenerated = false;     // posted by the app itself
    bool isAutoRepeat = false;        // a key-repeat key down
    // The application got it before the core could answer (the tap could not
    // hold it): it has been typed, whatever the answer.
    bool wasDelivered = false;

    bool isPressed(SingleTapModifier modifier) const { return pressedModifiers[static_cast<size_t>(modifier)]; }
    bool hasPressedModifiers() const;
    // Whether a key goes down with a modifier held: one of the four, or fn,
    // which stands for any other modifier the keyboard sets (AltGr, Hyper).
    // Such a key is typing; it neither leads nor matches a combo without fn.
    bool isTypedWithModifiers() const { return carbonModifiersCode != 0 || (modifierKeys & kFunctionKey) != 0; }
    // For a flags change of a modifier key: whether that key went down.
    bool modifierKeyWentDown() const { return (modifierKeys & modifierKeyBit(keyCode)) != 0; }
    bool operator==(const InputEvent&) const = default;
  };

  // The timing and search settings, as a snapshot the engine takes from the
  // preferences (the search key absent when search is off; strict ordering
  // from "DefersNormalTypingReplayUntilAllKeysRelease"). All times in seconds.
  struct Preferences {
    double tapPreservingHoldLeaderSuppressionAfterTypingDelay = 0.2;
    double tapPreservingHoldLeaderActivationDelay = 0.2;
    double tapLeaderIdleTimeout = 5;
    double singleModifierTapMaximumDuration = 0.35;
    std::optional<int> hintSearchTriggerKeyCode = 44;
    bool strictNormalTypingReplayOrdering = false;
    bool operator==(const Preferences&) const = default;
  };

  // ---- Effects, carried out in list order

  struct Effect {
    struct Pass { qint64 eventID; bool operator==(const Pass&) const = default; };
    struct Suppress { qint64 eventID; bool operator==(const Suppress&) const = default; };
    // Post marked copies of the remembered events, in this order.
    struct Replay { std::vector<qint64> eventIDs; bool operator==(const Replay&) const = default; };
    struct Execute {
      Action action;
      QUuid bindingID;
      LeaderKey leaderKey;
      std::vector<int> triggerKeys;
      bool operator==(const Execute&) const = default;
    };
    struct ShowKeyBinding { QUuid rowID; bool operator==(const ShowKeyBinding&) const = default; };
    // One of the NotificationNames.
    struct PostNotification { QString name; bool operator==(const PostNotification&) const = default; };
    struct ShowHintWindow {
      LeaderKey leaderKey;
      std::vector<int> typedKeys;
      bool operator==(const ShowHintWindow&) const = default;
    };
    struct UpdateHintWindow {
      LeaderKey leaderKey;
      std::vector<int> typedKeys;
      bool operator==(const UpdateHintWindow&) const = default;
    };
    struct UpdateHintSearch {
      LeaderKey leaderKey;
      std::vector<int> typedKeys;
      QString query;
      bool operator==(const UpdateHintSearch&) const = default;
    };
    struct SelectHintSearchResult { std::optional<int> index; bool operator==(const SelectHintSearchResult&) const = default; };
    struct SelectHintRow { int keyCode; bool operator==(const SelectHintRow&) const = default; };
    // Timers: act only while `generation` is still the core's generation.
    struct ScheduleHintWindow { qint64 generation; double delay; bool operator==(const ScheduleHintWindow&) const = default; };
    struct ScheduleReadyIndicator { qint64 generation; double delay; bool operator==(const ScheduleReadyIndicator&) const = default; };
    // When due, call tapLeaderTimeoutEffects(generation).
    struct ScheduleTapLeaderTimeout { qint64 generation; double delay; bool operator==(const ScheduleTapLeaderTimeout&) const = default; };
    // When due, call singleModifierTapConfirmationEffects(generation, preferences).
    struct ScheduleSingleModifierTapConfirmation {
      qint64 generation;
      double delay;
      bool operator==(const ScheduleSingleModifierTapConfirmation&) const = default;
    };
    struct ShowNewKeyBinding { bool operator==(const ShowNewKeyBinding&) const = default; };
    struct HideHintWindow { bool operator==(const HideHintWindow&) const = default; };
    struct EnableEventTap { bool operator==(const EnableEventTap&) const = default; };

    using Value = std::variant<Pass, Suppress, Replay, Execute, ShowKeyBinding, PostNotification, ShowHintWindow,
                               UpdateHintWindow, UpdateHintSearch, SelectHintSearchResult, SelectHintRow,
                               ScheduleHintWindow, ScheduleReadyIndicator, ScheduleTapLeaderTimeout,
                               ScheduleSingleModifierTapConfirmation, ShowNewKeyBinding, HideHintWindow,
                               EnableEventTap>;
    Value value;

    template <class T, class = std::enable_if_t<std::is_constructible_v<Value, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, Effect>>>
    Effect(T&& v) : value(std::forward<T>(v)) {}

    template <class T>
    const T* getIf() const { return std::get_if<T>(&value); }
    // A short text for logs and test failures, e.g. "replay([3, 4])".
    QString debugDescription() const;
    bool operator==(const Effect&) const = default;
  };
  using Effects = std::vector<Effect>;

  // ---- The reason for one decision

  struct DecisionTrace {
    struct TapDisabledBySystem { bool wasLeaderActive; bool operator==(const TapDisabledBySystem&) const = default; };
    struct HoldLeaderSuppressedByRecentTyping {
      LeaderKey leaderKey;
      double elapsedSinceTyping;
      double requiredDelay;
      bool operator==(const HoldLeaderSuppressedByRecentTyping&) const = default;
    };
    struct HoldLeaderIgnoredDueToModifiers { LeaderKey leaderKey; bool operator==(const HoldLeaderIgnoredDueToModifiers&) const = default; };
    struct LeaderActivated { LeaderKey leaderKey; bool operator==(const LeaderActivated&) const = default; };
    struct SingleModifierTapPending { LeaderKey leaderKey; bool operator==(const SingleModifierTapPending&) const = default; };
    struct SingleModifierTapConfirmed { LeaderKey leaderKey; bool operator==(const SingleModifierTapConfirmed&) const = default; };
    struct SingleModifierTapAbandoned { LeaderKey leaderKey; bool operator==(const SingleModifierTapAbandoned&) const = default; };
    struct TreatedAsNormalTyping {
      LeaderKey leaderKey;
      double elapsedSinceLeaderDown;
      double activationDelay;
      bool strictOrdering;
      bool operator==(const TreatedAsNormalTyping&) const = default;
    };
    struct LeaderKeyAutoRepeatSuppressed { LeaderKey leaderKey; bool operator==(const LeaderKeyAutoRepeatSuppressed&) const = default; };
    struct ActionTriggered {
      LeaderKey leaderKey;
      std::vector<int> triggerKeys;
      bool operator==(const ActionTriggered&) const = default;
    };
    struct TriggerPrefixExtended {
      LeaderKey leaderKey;
      std::vector<int> triggerKeys;
      bool operator==(const TriggerPrefixExtended&) const = default;
    };
    struct HintSearchStarted {
      LeaderKey leaderKey;
      std::vector<int> triggerKeys;
      bool operator==(const HintSearchStarted&) const = default;
    };
    struct HintSearchUpdated { LeaderKey leaderKey; QString query; bool operator==(const HintSearchUpdated&) const = default; };
    struct HintSearchSelectionChanged {
      LeaderKey leaderKey;
      std::optional<int> index;
      bool operator==(const HintSearchSelectionChanged&) const = default;
    };
    struct HintSearchActionTriggered {
      LeaderKey leaderKey;
      std::vector<int> triggerKeys;
      bool operator==(const HintSearchActionTriggered&) const = default;
    };
    struct HintSearchKeyBindingShown {
      LeaderKey leaderKey;
      std::vector<int> triggerKeys;
      bool operator==(const HintSearchKeyBindingShown&) const = default;
    };
    struct HintSearchNewKeyBindingRequested { LeaderKey leaderKey; bool operator==(const HintSearchNewKeyBindingRequested&) const = default; };
    struct UnmappedTrigger {
      LeaderKey leaderKey;
      std::vector<int> triggerKeys;
      bool leaderRemainsActive;
      bool operator==(const UnmappedTrigger&) const = default;
    };
    struct HoldLeaderReleased { LeaderKey leaderKey; bool tapReplayed; bool operator==(const HoldLeaderReleased&) const = default; };
    struct SuppressedDuringLeader { LeaderKey leaderKey; bool operator==(const SuppressedDuringLeader&) const = default; };
    struct SuppressedDanglingHeldKey { int keyCode; bool operator==(const SuppressedDanglingHeldKey&) const = default; };
    // Also recorded, with tapReplayed false, when Escape ends hint search.
    struct LeaderCancelledByMouse { LeaderKey leaderKey; bool tapReplayed; bool operator==(const LeaderCancelledByMouse&) const = default; };
    struct TapLeaderIdleTimedOut { LeaderKey leaderKey; bool operator==(const TapLeaderIdleTimedOut&) const = default; };
    struct SelfGeneratedEventPassed { bool operator==(const SelfGeneratedEventPassed&) const = default; };
    struct PassedThrough { bool operator==(const PassedThrough&) const = default; };
    struct ReplayContinuation { bool operator==(const ReplayContinuation&) const = default; };

    using Value = std::variant<TapDisabledBySystem, HoldLeaderSuppressedByRecentTyping, HoldLeaderIgnoredDueToModifiers,
                               LeaderActivated, SingleModifierTapPending, SingleModifierTapConfirmed,
                               SingleModifierTapAbandoned, TreatedAsNormalTyping, LeaderKeyAutoRepeatSuppressed,
                               ActionTriggered, TriggerPrefixExtended, HintSearchStarted, HintSearchUpdated,
                               HintSearchSelectionChanged, HintSearchActionTriggered, HintSearchKeyBindingShown,
                               HintSearchNewKeyBindingRequested, UnmappedTrigger, HoldLeaderReleased,
                               SuppressedDuringLeader, SuppressedDanglingHeldKey, LeaderCancelledByMouse,
                               TapLeaderIdleTimedOut, SelfGeneratedEventPassed, PassedThrough, ReplayContinuation>;
    Value value;

    template <class T, class = std::enable_if_t<std::is_constructible_v<Value, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, DecisionTrace>>>
    DecisionTrace(T&& v) : value(std::forward<T>(v)) {}

    template <class T>
    const T* getIf() const { return std::get_if<T>(&value); }
    // A short text for logs and test failures, e.g. "passedThrough".
    QString debugDescription() const;
    bool operator==(const DecisionTrace&) const = default;
  };

  // ---- State

  struct State {
    struct Idle { bool operator==(const Idle&) const = default; };
    // A single modifier was tapped alone; the tap leader becomes active after a
    // short confirmation time.
    struct PendingSingleModifierTapLeader {
      LeaderKey leaderKey;
      double startedAt;
      bool operator==(const PendingSingleModifierTapLeader&) const = default;
    };
    // A hold leader turned out to be ordinary typing; these keys are down and
    // their events are replayed.
    struct NormalTypingReplay { KeyCodeSet pressedKeyCodes; bool operator==(const NormalTypingReplay&) const = default; };
    struct LeaderActive {
      LeaderKey leaderKey;
      std::vector<int> keyedSoFar;
      // Events swallowed since the leader went down that may have to be replayed.
      std::vector<qint64> suppressedEventIDs;
      double startedAt = 0;
      bool hasExecutedAction = false;
      bool operator==(const LeaderActive&) const = default;
    };
    struct HintSearch {
      LeaderKey leaderKey;
      std::vector<int> keyedSoFar;
      QString query;
      std::vector<HintSearchResult> results;
      std::optional<int> selectionIndex;
      std::optional<HintSearchEnterAction> pendingEnterAction;
      bool operator==(const HintSearch&) const = default;
    };

    using Value = std::variant<Idle, PendingSingleModifierTapLeader, NormalTypingReplay, LeaderActive, HintSearch>;
    Value value;

    State() : value(Idle{}) {}
    template <class T, class = std::enable_if_t<std::is_constructible_v<Value, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, State>>>
    State(T&& v) : value(std::forward<T>(v)) {}

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    const T* getIf() const { return std::get_if<T>(&value); }
    template <class T>
    T* getIf() { return std::get_if<T>(&value); }
    bool operator==(const State&) const = default;
  };

  // A reduced copy of the state for the input activity log.
  struct DebugStateSnapshot {
    struct Idle { bool operator==(const Idle&) const = default; };
    struct PendingSingleModifierTapLeader { LeaderKey leaderKey; bool operator==(const PendingSingleModifierTapLeader&) const = default; };
    struct NormalTypingReplay { bool operator==(const NormalTypingReplay&) const = default; };
    struct LeaderActive {
      LeaderKey leaderKey;
      std::vector<int> keyedSoFar;
      bool hasExecutedAction;
      bool operator==(const LeaderActive&) const = default;
    };
    struct HintSearch {
      LeaderKey leaderKey;
      std::vector<int> keyedSoFar;
      QString query;
      std::optional<int> selectionIndex;
      bool operator==(const HintSearch&) const = default;
    };
    using Value = std::variant<Idle, PendingSingleModifierTapLeader, NormalTypingReplay, LeaderActive, HintSearch>;
    Value value;
    bool operator==(const DebugStateSnapshot&) const = default;
  };

  // ---- Fields (the engine thread reads them and writes `bindings`)

  State state;
  // Incremented at the transitions that invalidate scheduled timers.
  qint64 stateGeneration = 0;
  RuntimeBindings bindings;
  // Time of the last key down typed as an ordinary key.
  double lastNonLeaderKeyDownTime = 0;
  // The modifier key pressed alone that may still become a single-modifier
  // tap: forgotten as soon as any other key, modifier or button is pressed or
  // released, whatever the state.
  struct LoneModifierPress {
    int keyCode = 0;
    double downAt = 0;
    bool operator==(const LoneModifierPress&) const = default;
  };
  std::optional<LoneModifierPress> loneModifierPress;
  std::optional<DecisionTrace> lastTrace;
  // Keys (and modifier keys) whose press was swallowed, so that their release
  // is swallowed too, even after the sequence ended.
  KeyCodeSet pendingReleaseSuppressedKeyCodes;
  // Modifier keys pressed while a tap-keeping hold leader may still turn out
  // to be typing, and not let go since: their presses are replayed with the
  // leader's, and then their releases must reach the application too.
  KeyCodeSet modifiersKeptWithLeaderPress;

  // ---- Entry points

  // Decides one tapped event.
  Effects handle(const InputEvent& event, const Preferences& preferences);
  // A scheduleTapLeaderTimeout timer fired.
  Effects tapLeaderTimeoutEffects(qint64 forGeneration);
  // A scheduleSingleModifierTapConfirmation timer fired.
  Effects singleModifierTapConfirmationEffects(qint64 forGeneration, const Preferences& preferences);
  // Called right after `bindings` was replaced: cuts the typed path back when
  // the new trees no longer continue it.
  Effects revalidateLeaderActiveKeyedPrefixAfterBindingsChange();
  // Called after `bindings` was replaced during hint search: fresh results for
  // the same leader, keys and query; selection and pending Return kept.
  void refreshHintSearchResults();
  // Back to idle, forgetting the sequence and the key bookkeeping (bindings
  // and lastTrace stay). Used when the engine stops or is disabled: the tap
  // then sees nothing, so releases of swallowed keys may pass unseen.
  void reset();
  // Back to idle like reset(), but the keys whose press was swallowed stay
  // known: the tap goes on seeing their releases (input cancelled on an
  // application switch, Secure Input, a disabled application's overlay).
  // With `begunBefore` (an application switch at that time, on the events'
  // clock, reported after later keys may have come), only what began before
  // it: a leader that went down since stays active, and keys typed since
  // still count as typing. False when the active input stays.
  bool cancelActiveInput(std::optional<double> begunBefore = std::nullopt);
  // An event the engine let through without asking the core (Secure Input, a
  // disabled application's overlay, a click in the hint window): keeps the key
  // bookkeeping in step with what the application holds.
  void notePassedWithoutCore(const InputEvent& event);
  // Whether the state may still replay this remembered event.
  bool refersToEvent(qint64 eventID) const;
  // The swallowed events a later key could still replay, in typing order: a
  // hold leader's press (and its repeats) while nothing has been keyed yet
  // and the hold may still turn out to be typing.
  std::vector<qint64> replayableEventIDs() const;

  // The results of a hint search over the current bindings.
  std::vector<HintSearchResult> searchResults(const LeaderKey& leaderKey, const std::vector<int>& keyedSoFar,
                                              const QString& query) const;
  // The node a key path reaches from a root (the root itself for no keys).
  static const RuntimeBindingNode* node(const std::vector<int>& keys, const RuntimeBindingNode& root);
  // Which keys stay typed after a hold leader's binding ran.
  static std::vector<int> holdContinuationKeys(const std::vector<int>& afterActionWithMatchedKeys,
                                               int continuationIndex);
  // The hold leader among the trees whose key is this code.
  std::optional<LeaderKey> holdLeaderKey(int keyCode) const;

  DebugStateSnapshot debugStateSnapshot() const;

 private:
  Effects handleKeyDown(const InputEvent& event, const Preferences& preferences);
  Effects handleKeyUp(const InputEvent& event, const Preferences& preferences);
  Effects handleFlagsChanged(const InputEvent& event, std::optional<SingleTapModifier> tapped,
                             const Preferences& preferences);
  Effects handleNonKeyboardInput(const InputEvent& event);
  Effects handleTapDisabled(const InputEvent& event);

  Effects keyDownInIdle(const InputEvent& event, const Preferences& preferences);
  Effects keyDownInLeaderActive(const InputEvent& event, const Preferences& preferences);
  Effects keyDownInPendingTap(const InputEvent& event, const Preferences& preferences);
  Effects keyDownInNormalTypingReplay(const InputEvent& event, const Preferences& preferences);
  Effects keyUpInLeaderActive(const InputEvent& event, bool wasDangling, const Preferences& preferences);
  Effects keyUpInNormalTypingReplay(const InputEvent& event, bool wasDangling, const Preferences& preferences);
  Effects keyUpInHintSearch(const InputEvent& event, bool wasDangling);
  Effects danglingOrPass(const InputEvent& event, bool wasDangling);

  Effects routeTriggerKey(const InputEvent& event, const LeaderKey& leaderKey, std::vector<int> keyedSoFar,
                          std::vector<qint64> suppressedEventIDs, double startedAt, bool hasExecutedAction,
                          const Preferences& preferences);
  Effects startHintSearch(const InputEvent& event, const LeaderKey& leaderKey, const std::vector<int>& keyedSoFar);
  Effects routeHintSearchKeyDown(const InputEvent& event);

  std::optional<LeaderKey> comboTapLeaderKey(const InputEvent& event) const;
  std::optional<LeaderKey> tapLeaderKey(const InputEvent& event, std::optional<SingleTapModifier> tapped) const;
  std::optional<SingleTapModifier> trackLoneModifierPress(const InputEvent& event, const Preferences& preferences);
  void forgetReleasedModifierKeys(const InputEvent& event);
  void settleKeyDownBookkeeping(const InputEvent& event, const Effects& effects);
  Effects handleKeyDownInState(const InputEvent& event, const Preferences& preferences);
  bool pendingTapLeaderCanRoute(const InputEvent& event, const LeaderKey& leaderKey) const;
  void appendLeaderActivationSequence(Effects& effects, const LeaderKey& leaderKey, qint64 generation,
                                      const Preferences& preferences) const;
  // The leader's remembered events are replayed: the modifier keys kept with
  // them are the application's from now on.
  void releaseModifiersKeptWithLeaderPress();

  Effects pass(const InputEvent& event);
  Effects suppressDuringLeader(const InputEvent& event, const LeaderKey& leaderKey);
  const LeaderKey* activeLeaderKey() const;
};

// Single-tap modifier of a modifier key code (left or right key), if any.
std::optional<SingleTapModifier> singleTapModifierForKeyCode(int keyCode);
