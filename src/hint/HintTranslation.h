#pragma once
// The translation context of the hint folder: every user-facing text its
// plain code says is looked up under "hint", whichever file says it.
#include <QCoreApplication>

struct HintTranslation {
  Q_DECLARE_TR_FUNCTIONS(hint)
};
