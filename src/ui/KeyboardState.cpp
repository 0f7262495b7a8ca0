/*
 * Queries the modifiers' current state, not the last event's, and translates it.
 */
#include "ui/KeyboardState.h"

#include <QGuiApplication>

#include "ui/QtKeyTranslation.h"

namespace ui {

std::uint64_t currentModifierEventFlags() { return eventFlags(QGuiApplication::queryKeyboardModifiers()); }

}  // namespace ui
