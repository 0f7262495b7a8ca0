#include <QHash>
#include <QTextBoundaryFinder>

#include "model/Action.h"

namespace {

struct TypingKey {
  int keyCode;
  bool shift;
};

// What a US ANSI keyboard types with at most Shift, independent of the layout
// the user selected.
const QHash<QString, TypingKey>& typingTable() {
  static const QHash<QString, TypingKey> table = [] {
    QHash<QString, TypingKey> t;
    struct Row {
      int keyCode;
      const char* plain;
      const char* shifted;  // nullptr: no shifted character
    };
    static const Row rows[] = {
        {0, "a", "A"},   {1, "s", "S"},   {2, "d", "D"},   {3, "f", "F"},    {4, "h", "H"},
        {5, "g", "G"},   {6, "z", "Z"},   {7, "x", "X"},   {8, "c", "C"},    {9, "v", "V"},
        {11, "b", "B"},  {12, "q", "Q"},  {13, "w", "W"},  {14, "e", "E"},   {15, "r", "R"},
        {16, "y", "Y"},  {17, "t", "T"},  {18, "1", "!"},  {19, "2", "@"},   {20, "3", "#"},
        {21, "4", "$"},  {22, "6", "^"},  {23, "5", "%"},  {24, "=", "+"},   {25, "9", "("},
        {26, "7", "&"},  {27, "-", "_"},  {28, "8", "*"},  {29, "0", ")"},   {30, "]", "}"},
        {31, "o", "O"},  {32, "u", "U"},  {33, "[", "{"},  {34, "i", "I"},   {35, "p", "P"},
        {36, "\n", nullptr}, {36, "\r", nullptr}, {37, "l", "L"}, {38, "j", "J"}, {39, "'", "\""},
        {40, "k", "K"},  {41, ";", ":"},  {42, "\\", "|"}, {43, ",", "<"},   {44, "/", "?"},
        {45, "n", "N"},  {46, "m", "M"},  {47, ".", ">"},  {48, "\t", nullptr}, {49, " ", nullptr},
        {50, "`", "~"},
    };
    for (const Row& row : rows) {
      t.insert(QString::fromLatin1(row.plain), {row.keyCode, false});
      if (row.shifted) t.insert(QString::fromLatin1(row.shifted), {row.keyCode, true});
    }
    return t;
  }();
  return table;
}

}  // namespace

std::optional<Keystroke> Action::Kind::InsertTextInfo::typingKeyStroke(const QString& character) {
  // Whole user-perceived characters only: "\r\n" or "e" with a combining
  // accent are one character each and have no key.
  const auto it = typingTable().constFind(character);
  if (it == typingTable().constEnd()) return std::nullopt;
  Keystroke keystroke;
  keystroke.mainKeyCode = it->keyCode;
  keystroke.shift = it->shift;
  return keystroke;
}

std::optional<QString> Action::Kind::InsertTextInfo::firstUnsupportedTypingCharacter(const QString& text) {
  const QString placeholder = cursorPlaceholder();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = finder.toNextBoundary();
    if (end <= start) end = text.size();  // no further boundary: the rest is one character
    const QString character = text.mid(start, end - start);
    start = end;
    if (character.size() == 1 && placeholder.contains(character)) continue;
    if (!typingKeyStroke(character)) return character;
  }
  return std::nullopt;
}
