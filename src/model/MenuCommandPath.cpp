/*
 * Splits a menu path text into titles and normalises titles for comparison. Text is first cut into
 * grapheme clusters, so quotes, separators and letters are compared as whole characters.
 * components() walks them once, tracking an open quote, and hands each piece to appendComponent()
 * for trimming and unquoting. comparableTitle() unifies the ellipsis forms before it removes the
 * remaining quotes. The character tables are built on first use and then shared.
 */
#include "model/MenuCommandPath.h"

#include <QStringView>
#include <QTextBoundaryFinder>

namespace {

// Cuts the text at each grapheme boundary, so a letter followed by a combining accent stays one
// entry.
QStringList graphemes(const QString& text) {
  QStringList out;
  if (text.isEmpty()) return out;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (true) {
    const qsizetype next = finder.toNextBoundary();
    // The finder returns -1 when there is no further boundary.
    if (next < 0) break;
    if (next > start) out.append(text.mid(start, next - start));
    start = next;
    if (next >= text.size()) break;
  }
  return out;
}

// Holds opening and closing characters alike, collected from quotePairs(), so a new pair added
// there is also removed from titles.
const QSet<QString>& quoteCharacters() {
  static const QSet<QString> set = [] {
    QSet<QString> s;
    const auto& pairs = MenuCommandPath::quotePairs();
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
      s.insert(it.key());
      s.insert(it.value());
    }
    return s;
  }();
  return set;
}

const QString kApostrophe = QStringLiteral("'");

// An apostrophe between two word characters, not at either end, is part of a
// word (Don't) rather than a quote.
bool isInWordApostrophe(const QStringList& chars, qsizetype i) {
  if (chars[i] != kApostrophe) return false;
  // Must come before the neighbours are read, since the first and last characters lack one of
  // them.
  if (i == 0 || i == chars.size() - 1) return false;
  return MenuCommandPath::isWordCharacter(chars[i - 1]) && MenuCommandPath::isWordCharacter(chars[i + 1]);
}

}  // namespace

const QSet<QString>& MenuCommandPath::pathSeparatorCharacters() {
  static const QSet<QString> set{QStringLiteral(">"), QString(QChar(0xFF1E)), QString(QChar(0x203A)),
                                 QString(QChar(0x25B8)), QString(QChar(0x2192))};
  return set;
}

const QHash<QString, QString>& MenuCommandPath::quotePairs() {
  static const QHash<QString, QString> pairs = [] {
    QHash<QString, QString> p;
    const char16_t table[][2] = {
        {0x0022, 0x0022}, {0x0027, 0x0027}, {0x0060, 0x0060}, {0x201C, 0x201D}, {0x2018, 0x2019},
        {0x300C, 0x300D}, {0x300E, 0x300F}, {0x300A, 0x300B}, {0x00AB, 0x00BB},
    };
    // Where both columns are equal, the same character opens and closes the quote.
    for (const auto& row : table) p.insert(QString(QChar(row[0])), QString(QChar(row[1])));
    return p;
  }();
  return pairs;
}

// A separator inside quotes does not split: File > "A > B" gives the two titles File and A > B.
QStringList MenuCommandPath::components(const QString& path) {
  const QStringList chars = graphemes(path);
  const auto& pairs = quotePairs();
  const auto& separators = pathSeparatorCharacters();
  const QString hyphen = QStringLiteral("-");
  const QString greater = QStringLiteral(">");
  const QString doubleAngleClose = QString(QChar(0x300B));

  QStringList result;
  QString current;
  QString expectedClose;  // empty: no quote open
  for (qsizetype i = 0; i < chars.size(); ++i) {
    const QString& c = chars[i];
    // Inside a quote every character is kept as text until the expected close. A quote that is
    // never closed therefore runs to the end of the path.
    if (!expectedClose.isEmpty()) {
      current += c;
      if (c == expectedClose) expectedClose.clear();
      continue;
    }
    auto pair = pairs.constFind(c);
    // Without the apostrophe test, the one in Don't would open a quote and swallow the separators
    // after it.
    if (pair != pairs.constEnd() && !isInWordApostrophe(chars, i)) {
      current += c;
      expectedClose = pair.value();
      continue;
    }
    // Tested before the plain separators and before the hyphen is added to the title; otherwise
    // "File -> Export" would yield "File -" as its first title. A hyphen followed by anything else
    // is ordinary text.
    if (c == hyphen && i + 1 < chars.size() && (chars[i + 1] == greater || chars[i + 1] == doubleAngleClose)) {
      appendComponent(current, result);
      current.clear();
      // Skips the second character of the two-character separator.
      ++i;
      continue;
    }
    if (separators.contains(c)) {
      appendComponent(current, result);
      current.clear();
      continue;
    }
    current += c;
  }
  // The last title has no separator after it, so it is added here.
  appendComponent(current, result);
  return result;
}

void MenuCommandPath::appendComponent(const QString& component, QStringList& components) {
  // Trimming comes first, because quotes are recognised only at the very ends of the text.
  const QString cleaned = stripWrappingQuotes(component.trimmed());
  if (!cleaned.isEmpty()) components.append(cleaned);
}

QString MenuCommandPath::stripWrappingQuotes(const QString& text) {
  const auto& pairs = quotePairs();
  QString current = text;
  // Each round removes one pair and the spaces inside it, so "'Save'" in double and single quotes
  // ends as Save. The text gets shorter each time, which ends the loop.
  while (true) {
    const QStringList chars = graphemes(current);
    // A lone quote character is both first and last, and must not count as a pair.
    if (chars.size() < 2) return current;
    auto pair = pairs.constFind(chars.first());
    if (pair == pairs.constEnd() || chars.last() != pair.value()) return current;
    current = current.mid(chars.first().size(), current.size() - chars.first().size() - chars.last().size())
                  .trimmed();
  }
}

QString MenuCommandPath::comparableTitle(const QString& title) {
  QString t = stripWrappingQuotes(title.trimmed());
  const QString dots = QStringLiteral("...");
  // Two ellipsis characters in a row are replaced first and become one "...". Replacing them
  // singly would give six full stops.
  t.replace(QString(2, QChar(0x2026)), dots);
  t.replace(QString(QChar(0x2026)), dots);
  t.replace(QString(QChar(0x22EF)), dots);
  t.replace(QString(3, QChar(0xFF0E)), dots);
  t.replace(QString(QChar(0xFF0E)), QStringLiteral("."));
  // Trimmed again, since removing a quote can leave a space at either end.
  return removingQuoteCharacters(t).trimmed();
}

QString MenuCommandPath::droppingTrailingEllipsis(const QString& title) {
  // Recognises only three full stops, so other ellipsis forms have to pass through
  // comparableTitle() first. "Save... ..." becomes "Save"; a title without trailing dots is
  // returned unchanged, spaces included.
  QString t = title;
  const QString dots = QStringLiteral("...");
  while (t.endsWith(dots)) t = t.left(t.size() - 3).trimmed();
  return t;
}

QString MenuCommandPath::removingQuoteCharacters(const QString& text) {
  const QStringList chars = graphemes(text);
  const auto& quotes = quoteCharacters();
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < chars.size(); ++i) {
    // The neighbours are looked up in the original characters, not in the output, so removed
    // quotes do not affect the test.
    if (quotes.contains(chars[i]) && !isInWordApostrophe(chars, i)) continue;
    out += chars[i];
  }
  return out;
}

bool MenuCommandPath::isWordCharacter(const QString& character) {
  if (character.isEmpty()) return false;
  // Goes by code point, not by QChar, so letters outside the 16-bit range are classified properly.
  // Marks are accepted because a decomposed accented letter contains one.
  for (const char32_t cp : character.toUcs4()) {
    const auto category = QChar::category(cp);
    const bool alphanumeric = QChar::isLetterOrNumber(cp) || category == QChar::Mark_NonSpacing ||
                              category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
    if (!alphanumeric) return false;
  }
  return true;
}
