#pragma once
// The panes of the settings window, in their order, as the app names them.
#include "settings/OrvaneSettingsPane.h"

using SettingsPane = OrvaneSettingsPane;
