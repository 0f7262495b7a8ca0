/*
 * Runs a table of texts through common::inputExcerpt and compares whole results: up to
 * kInputExcerptLength user-perceived characters come back unchanged, and a longer text keeps that
 * many and gains an ellipsis on top.
 */
#include "common/InputExcerpt.h"

#include <gtest/gtest.h>

namespace {

// Cut after the limit's last whole user-perceived character, never inside one.
TEST(InputExcerpt, KeepsShortTextsAndCutsLongOnesBetweenCharacters) {
  const QString ellipsis(QChar(0x2026));
  const QString accented = QStringLiteral("e\u0301");     // e and a combining acute: one character
  const QString emoji = QString::fromUtf8("\U0001F600");  // two UTF-16 code units
  const QString limit(common::kInputExcerptLength, QLatin1Char('k'));
  struct Case {
    const char* name;
    QString text;
    QString expected;
  };
  // Accented and emoji characters take two UTF-16 units each, so counting units instead of
  // characters would keep only half of what these rows expect. The 500-repeat rows need
  // kInputExcerptLength below 500; otherwise nothing is cut and no ellipsis appears.
  const Case cases[] = {
      {"empty", QString(), QString()},
      {"short", QStringLiteral("ctrl+k"), QStringLiteral("ctrl+k")},
      {"at the limit", limit, limit},
      {"one past the limit", limit + QLatin1Char('k'), limit + ellipsis},
      {"40,000 characters", QString(40000, QLatin1Char('q')),
       QString(common::kInputExcerptLength, QLatin1Char('q')) + ellipsis},
      {"combining marks at the limit", accented.repeated(common::kInputExcerptLength),
       accented.repeated(common::kInputExcerptLength)},
      {"combining marks past it", accented.repeated(500), accented.repeated(common::kInputExcerptLength) + ellipsis},
      {"surrogate pairs past it", emoji.repeated(500), emoji.repeated(common::kInputExcerptLength) + ellipsis},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::inputExcerpt(c.text), c.expected) << c.name;
  }
}

}  // namespace
