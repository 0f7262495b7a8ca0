#pragma once
// The translation context of the app folder: every user-facing text its
// plain code says is looked up under "app", whichever file says it.
#include <QCoreApplication>

struct AppTranslation {
  Q_DECLARE_TR_FUNCTIONS(app)
};
