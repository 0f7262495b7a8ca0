#pragma once
// The translation context of the model folder: every user-facing text its
// plain code says is looked up under "model", whichever file says it.
#include <QCoreApplication>

struct ModelTranslation {
  Q_DECLARE_TR_FUNCTIONS(model)
};
