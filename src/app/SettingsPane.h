#pragma once
// The panes of the settings window, in their order.
enum class SettingsPane { general, delays, updates, support, about, aiIntegration, developer };
