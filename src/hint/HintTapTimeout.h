#pragma once
// The tap leader's idle timeout as the hint window shows it, and the hold of
// that timeout while the pointer rests on the panel: the engine's timer asks
// the window first, and a held timeout runs once when the pointer leaves.
#include <QDateTime>
#include <functional>
#include <optional>

#include "engine/EngineNeighbours.h"

struct HintTapTimeoutPresentation {
  enum class Emphasis { normal, subdued };
  HintTapTimeoutCountdown countdown;
  Emphasis emphasis = Emphasis::normal;
  bool isExpired = false;
  bool operator==(const HintTapTimeoutPresentation&) const = default;

  // Share of the countdown still to run at `now`, 1 at its start down to 0 at
  // its end; 0 for a countdown without duration.
  double progress(const QDateTime& now) const;
};

// What the countdown bar and the list look like at a progress.
namespace HintCountdownLook {
// Opacity of the list: fades to 0.55 as the timeout runs out, unless subdued.
double listOpacity(const std::optional<HintTapTimeoutPresentation>& presentation, double progress);
// Opacity of the bar's accent fill.
double barOpacity(HintTapTimeoutPresentation::Emphasis emphasis);
// Whether the view must redraw on its own (30 times a second) to animate.
bool isTicking(const std::optional<HintTapTimeoutPresentation>& presentation);
inline constexpr double kFramesPerSecond = 30;
}  // namespace HintCountdownLook

struct HintTapTimeoutPresentationState {
  std::optional<HintTapTimeoutCountdown> currentCountdown;
  std::optional<qint64> deferredGeneration;
  bool isHovered = false;
  bool operator==(const HintTapTimeoutPresentationState&) const = default;

  std::optional<HintTapTimeoutPresentation> presentation() const;
};

// The countdown and hover hold of the panel controller (main thread).
class HintTapTimeoutTracker {
 public:
  struct Dependencies {
    // Where the derived presentation goes (the view model).
    std::function<void(std::optional<HintTapTimeoutPresentation>)> present;
    std::function<bool()> isSearchMode;
    // Whether the visible panel is under the pointer right now.
    std::function<bool()> isPointerOverVisiblePanel;
  };

  explicit HintTapTimeoutTracker(Dependencies dependencies) : m_d(std::move(dependencies)) {}

  void noteTapLeaderTimeoutScheduled(const HintTapTimeoutCountdown& countdown);
  // True: the timeout is now held and runs when the pointer leaves.
  bool deferTapLeaderTimeoutIfHovered(qint64 generation, std::function<void()> timeout);
  // Runs the held timeout if it still belongs to the current countdown.
  bool runDeferredTapLeaderTimeoutIfNeeded();
  void clearTapLeaderTimeoutPresentation();
  void updateTapTimeoutCountdownPresentation();

  void setHovered(bool hovered) { m_state.isHovered = hovered; }
  void mouseEntered();
  void mouseExited();

  const HintTapTimeoutPresentationState& state() const { return m_state; }
  bool holdsTimeout() const { return m_deferred.has_value(); }

 private:
  struct Deferred {
    qint64 generation;
    std::function<void()> timeout;
  };
  Dependencies m_d;
  HintTapTimeoutPresentationState m_state;
  std::optional<Deferred> m_deferred;
};
