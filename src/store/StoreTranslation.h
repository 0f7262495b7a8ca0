#pragma once
// The translation context of the store folder: every user-facing text its
// plain code says is looked up under "store", whichever file says it.
#include <QCoreApplication>

struct StoreTranslation {
  Q_DECLARE_TR_FUNCTIONS(store)
};
