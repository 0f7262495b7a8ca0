#pragma once
// What the event tap must hold back for the core in its current state: a
// passive grab for each leader whose press may be swallowed in idle, and the
// whole keyboard while the next key may be swallowed. The tap never holds
// ordinary typing.
#include "engine/KeyEventEngineCore.h"
#include "platform/EventTap.h"

struct TapGrabPolicy {
  static platform::TapGrabs grabs(const KeyEventEngineCore& core);
};
