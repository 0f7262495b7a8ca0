#pragma once
// Carries out one planned effect: one boundary operation per effect, with the
// effect's payload. Main thread.
#include <QString>
#include <optional>

#include "actions/ActionExecutionBoundary.h"
#include "actions/ActionExecutionEffect.h"
#include "actions/RuntimeErrorPresenter.h"

namespace actions {

namespace ActionExecutionCoordinator {

// The response text of the effect: the frontmost application's detail for
// getFrontmostApp, the text itself for copyResponse, none otherwise.
std::optional<QString> execute(const ActionExecutionEffect& effect, ActionExecutionBoundary& boundary,
                               RuntimeErrorPresenter& errors);

}  // namespace ActionExecutionCoordinator

}  // namespace actions
