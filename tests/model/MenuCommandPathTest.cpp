/*
 * Pins down how menu command text is cut into titles and how titles are made comparable.
 * Splitting, quote stripping and normalisation are each checked against literal inputs, so a
 * changed rule shows up in its own test. The calls work on plain strings and lists, and the tests
 * share no state and need no order.
 */
#include "model/MenuCommandPath.h"

#include <gtest/gtest.h>

namespace {

struct ComponentsCase {
  const char* path;
  QStringList expected;
};

TEST(MenuCommandPath, SplitsPathsIntoTitles) {
  // An arrow written "->" splits with or without spaces around it, while a lone "-" belongs to the
  // title. Separators inside paired quotes don't split, and an opening quote without a partner
  // holds the rest together, so "'Open Recent > Clear" stays one title. Blank parts are dropped:
  // "Edit >  > Copy" gives two titles, not three.
  const std::vector<ComponentsCase> cases = {
      {"File > Export > PDF…", {"File", "Export", "PDF…"}},
      {"View->Show Sidebar", {"View", "Show Sidebar"}},
      {"View -> Show Sidebar", {"View", "Show Sidebar"}},
      {"A -》 B", {"A", "B"}},
      {"Zoom -", {"Zoom -"}},
      {"A - B", {"A - B"}},
      {"File > “Save > As”", {"File", "Save > As"}},
      {"“Save > As”", {"Save > As"}},
      {"Edit > Don't Save", {"Edit", "Don't Save"}},
      {"'Open Recent > Clear", {"'Open Recent > Clear"}},
      {"> › →", {}},
      {"Window ＞ Zoom ▸ In", {"Window", "Zoom", "In"}},
      {"Edit >  > Copy", {"Edit", "Copy"}},
      {"「Print」 > 《Doc > A》", {"Print", "Doc > A"}},
      {"\"\"Title\"\"", {"Title"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MenuCommandPath::components(QString::fromUtf8(c.path)), c.expected) << c.path;
  }
}

TEST(MenuCommandPath, ComparableTitlesUnifyEllipsisAndQuotes) {
  const QString unicode = MenuCommandPath::comparableTitle(QString::fromUtf8("Export as PDF…"));
  const QString dots = MenuCommandPath::comparableTitle(QStringLiteral("Export as PDF..."));
  EXPECT_EQ(unicode, dots);
  EXPECT_EQ(MenuCommandPath::droppingTrailingEllipsis(unicode), "Export as PDF");
  EXPECT_EQ(MenuCommandPath::droppingTrailingEllipsis(QStringLiteral("A ... ...")), "A");

  EXPECT_EQ(MenuCommandPath::comparableTitle(QString::fromUtf8("「Print」")), "Print");
  EXPECT_EQ(MenuCommandPath::comparableTitle(QStringLiteral("Don't Save")), "Don't Save");
  EXPECT_EQ(MenuCommandPath::comparableTitle(QString::fromUtf8("Save ‘Copy’ ⋯")), "Save Copy ...");
  EXPECT_EQ(MenuCommandPath::comparableTitle(QString::fromUtf8("A．．．B．")), "A...B.");
  // Neighbouring ellipsis characters collapse into one group, so two of them give three dots and
  // not six.
  EXPECT_EQ(MenuCommandPath::comparableTitle(QString::fromUtf8("Go……")), "Go...");
  EXPECT_EQ(MenuCommandPath::comparableTitle(QStringLiteral("'quoted' end'")), "quoted end");
}

TEST(MenuCommandPath, StripsOnlyMatchingWrappingQuotes) {
  EXPECT_EQ(MenuCommandPath::stripWrappingQuotes(QStringLiteral("\"\" Title \"\"")), "Title");
  // One quote character can't be both the opening and the closing mark, so it stays.
  EXPECT_EQ(MenuCommandPath::stripWrappingQuotes(QStringLiteral("\"")), "\"");
  EXPECT_EQ(MenuCommandPath::stripWrappingQuotes(QString::fromUtf8("“Title\"")), QString::fromUtf8("“Title\""));
  EXPECT_EQ(MenuCommandPath::stripWrappingQuotes(QString::fromUtf8("«A»")), "A");

  QStringList list;
  // Nothing is left once the spaces and quotes are gone, so the list must stay empty.
  MenuCommandPath::appendComponent(QStringLiteral("  \"\"  "), list);
  MenuCommandPath::appendComponent(QStringLiteral(" x "), list);
  EXPECT_EQ(list, QStringList{"x"});
}

TEST(MenuCommandPath, WordCharacters) {
  EXPECT_TRUE(MenuCommandPath::isWordCharacter(QStringLiteral("a")));
  EXPECT_TRUE(MenuCommandPath::isWordCharacter(QStringLiteral("7")));
  EXPECT_TRUE(MenuCommandPath::isWordCharacter(QString::fromUtf8("é")));
  // A plain e followed by a combining accent is two code units but counts as one character.
  EXPECT_TRUE(MenuCommandPath::isWordCharacter(QString::fromUtf8("e\u0301")));
  EXPECT_FALSE(MenuCommandPath::isWordCharacter(QStringLiteral(" ")));
  EXPECT_FALSE(MenuCommandPath::isWordCharacter(QStringLiteral("'")));
  EXPECT_EQ(MenuCommandPath::pathSeparatorCharacters().size(), 5);
  EXPECT_EQ(MenuCommandPath::quotePairs().size(), 9);
}

}  // namespace
