/*
 * Lets an engine run with its executor and hint window doing nothing: calls leave no trace, and
 * the two that must answer return fixed values.
 */
#pragma once
// Stand-ins for engine neighbours a test or benchmark does not look at.
#include "engine/EngineNeighbours.h"

namespace testing_support {

struct IdleExecutor : EngineActionExecutor {
  void execute(const Action&, const std::optional<LeaderKey>&) override {}
  void showNotification(const QString&, const QString&) override {}
};

struct SilentHintWindow : EngineHintWindow {
  void showSharedWindowWithDelay(const LeaderKey&, const std::vector<int>&) override {}
  void setSharedHint(const LeaderKey&, const std::vector<int>&) override {}
  void setSharedHintSearch(const LeaderKey&, const std::vector<int>&, const QString&) override {}
  void selectSharedSearchResult(std::optional<int>) override {}
  void selectSharedRow(int) override {}
  void stopShowingSharedWindow() override {}
  void noteSharedTapLeaderTimeoutScheduled(const HintTapTimeoutCountdown&) override {}
  // False means the timeout was not deferred; the callback is dropped without being run or kept.
  bool deferTapLeaderTimeoutIfHovered(qint64, std::function<void()>) override { return false; }
  // A value-initialised snapshot on each call, whatever was shown before.
  InteractionSnapshot interactionSnapshot() const override { return {}; }
};

}  // namespace testing_support
