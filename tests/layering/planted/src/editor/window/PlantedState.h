#pragma once
// A planted fault for the layering check's own test: the window does not link the engine.
#include "engine/KeyEventEngine.h"
