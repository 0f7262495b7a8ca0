#pragma once
// Conflict analysis of key-binding shortcuts: collisions between shortcuts,
// hold leaders that disagree about their quick tap, bindings that use the
// global Search Trigger, and shorter branch actions that run on the way to a
// longer shortcut. Pure value logic over rows.
#include "editor/HintSearchTriggerCompatibility.h"
#include "editor/HoldContinuationOption.h"
#include "editor/HoldLeaderTapBehaviorConflict.h"
#include "editor/KeyBindingShortcutUpdatePresentationPolicy.h"
#include "editor/NewKeyBindingPanelValidationState.h"
#include "editor/ReservedTriggerConflict.h"
#include "editor/ShortcutConflict.h"
#include "editor/ShortcutConflictPredicates.h"
#include "editor/ShortcutKeyAvailability.h"
#include "editor/ShortcutPrefixActionEffect.h"
#include "editor/ShortcutPrefixActionImpact.h"
