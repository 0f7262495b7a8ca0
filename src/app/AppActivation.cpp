/*
 * Maps an activation to the steps it calls for, listed in the order appActivated runs them.
 */
#include "app/AppActivation.h"

namespace AppActivationPolicy {

std::vector<Operation> operations(bool activatedApplicationIsCurrent) {
  if (activatedApplicationIsCurrent) return {Operation::refreshKeyEventEngine};
  return {Operation::recordExternalActivation, Operation::cancelActiveInput, Operation::refreshKeyEventEngine};
}

}  // namespace AppActivationPolicy
