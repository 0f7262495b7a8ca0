#pragma once
// Reactions to another application coming to the front: which operations run
// (record it in the activation history, cancel a sequence in progress, refresh
// the engine).
#include <optional>
#include <vector>

#include "actions/AppActivationHistory.h"
#include "platform/Workspace.h"

namespace AppActivationPolicy {

enum class Operation { recordExternalActivation, cancelActiveInput, refreshKeyEventEngine };

std::vector<Operation> operations(bool activatedApplicationIsCurrent);

}  // namespace AppActivationPolicy
