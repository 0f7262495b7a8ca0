#pragma once
// Splitting a menu path text ("File > Export > PDF…") into menu titles, and
// normalising titles so that they compare with the titles of menu items.
// Characters are user-perceived characters (grapheme clusters).
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

struct MenuCommandPath {
  // The one-character separators between titles (> ＞ › ▸ →). "->" and "-》"
  // separate titles too.
  static const QSet<QString>& pathSeparatorCharacters();
  // Opening quote character -> its closing character (nine pairs).
  static const QHash<QString, QString>& quotePairs();

  // The menu titles in a path text; never holds an empty title.
  static QStringList components(const QString& path);
  // A title normalised for comparison (quotes and ellipsis forms unified).
  static QString comparableTitle(const QString& title);
  // The title without trailing "..." (three full stops), repeatedly.
  static QString droppingTrailingEllipsis(const QString& title);
  // The text without the matching quote pairs that wrap it, repeatedly.
  static QString stripWrappingQuotes(const QString& text);
  // Trims and unquotes `component` and appends it when it is not empty.
  static void appendComponent(const QString& component, QStringList& components);
  // The text without quote characters; apostrophes inside words stay.
  static QString removingQuoteCharacters(const QString& text);
  // Whether every code point of the character is a letter, mark or number.
  static bool isWordCharacter(const QString& character);
};
