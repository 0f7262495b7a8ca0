/*
 * Checks which characters can be typed as a single key press on a US layout, and with which key
 * code and shift state. One test covers the mapping of single characters, including the full ASCII
 * range; the other covers the search through a text for the first character without such a key.
 * Both treat a character as what a reader sees, which may be several code units.
 */
#include <gtest/gtest.h>

#include "model/Action.h"

namespace {

using Info = Action::Kind::InsertTextInfo;

TEST(TypingText, MapsCharactersToUSKeys) {
  struct Case {
    QString character;
    int keyCode;
    bool shift;
  };
  const std::vector<Case> cases = {
      {"a", 0, false},  {"A", 0, true},   {"z", 6, false},  {"Z", 6, true},   {"~", 50, true},
      {"`", 50, false}, {" ", 49, false}, {"\t", 48, false}, {"\n", 36, false}, {"\r", 36, false},
      {"1", 18, false}, {"!", 18, true},  {"6", 22, false}, {"^", 22, true},  {"'", 39, false},
      {"\"", 39, true}, {"\\", 42, false}, {"|", 42, true}, {"-", 27, false}, {"_", 27, true},
      {"/", 44, false}, {"?", 44, true},  {"0", 29, false}, {")", 29, true},  {"]", 30, false},
  };
  for (const auto& c : cases) {
    const auto keystroke = Info::typingKeyStroke(c.character);
    ASSERT_TRUE(keystroke) << c.character.toStdString();
    // Shift is the only modifier that typing may set; the other three flags must stay false.
    EXPECT_EQ(*keystroke, (Keystroke{c.keyCode, false, c.shift, false, false})) << c.character.toStdString();
  }

  // Exactly the printable ASCII characters, tab, line feed and carriage return.
  int typeable = 0;
  for (char16_t u = 0; u < 0x80; ++u) {
    const bool expected = (u >= 0x20 && u <= 0x7E) || u == '\t' || u == '\n' || u == '\r';
    EXPECT_EQ(Info::typingKeyStroke(QString(QChar(u))).has_value(), expected) << int(u);
    if (expected) ++typeable;
  }
  // 0x20 to 0x7E is 95 characters, and tab, line feed and carriage return make 98.
  EXPECT_EQ(typeable, 98);

  for (const QString& unsupported : {QStringLiteral("é"), QStringLiteral("€"), QStringLiteral("\u00A0"),
                                     QStringLiteral("😀"), QStringLiteral("\r\n"), QStringLiteral("e\u0301"),
                                     QString(), QStringLiteral("ab"), QStringLiteral("\x7f")}) {
    EXPECT_EQ(Info::typingKeyStroke(unsupported), std::nullopt) << unsupported.toStdString();
  }
}

TEST(TypingText, FindsTheFirstCharacterTypingCannotProduce) {
  const std::vector<std::pair<QString, std::optional<QString>>> cases = {
      {"Hello, world!", std::nullopt},
      {"", std::nullopt},
      {"{{cursor}} and\ttabs\nlines", std::nullopt},
      {"naïve café", QStringLiteral("ï")},
      {"line\r\nnext", QStringLiteral("\r\n")},
      {"x😀y", QStringLiteral("😀")},
      {"cafe\u0301!", QStringLiteral("e\u0301")},
      {"price: 5€", QStringLiteral("€")},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Info::firstUnsupportedTypingCharacter(text), expected) << text.toStdString();
  }
}

}  // namespace
