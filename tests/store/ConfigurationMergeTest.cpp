// Folding the app's change into a configuration file that another writer
// changed since the app read it.
#include <gtest/gtest.h>

#include "store/ConfigurationMerge.h"

namespace {

// A binding named by one letter: its id and key follow the letter; `version`
// stands for an edit of its action.
FlatKeysAndActionRow binding(char name, int version = 0) {
  FlatKeysAndActionRow row;
  row.id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-0000000000%1").arg(int(name), 2, 16, QChar('0')));
  row.keys = {int(name - 'a')};
  row.action = Action(Action::Kind::OpenURL{QStringLiteral("https://example.com/%1/%2").arg(name).arg(version),
                                            std::nullopt, std::nullopt, std::nullopt});
  return row;
}

// "a b' c": bindings a, b (edited once) and c, in that order.
AppConfiguration configuration(const QString& spec, QStringList suggested = {}, QStringList disabled = {}) {
  std::vector<FlatKeysAndActionRow> rows;
  for (const QString& word : spec.split(' ', Qt::SkipEmptyParts)) {
    rows.push_back(binding(word[0].toLatin1(), int(word.count('\''))));
  }
  AppConfiguration result;
  result.setBindings(rows);
  result.suggestedDisabledApplicationPaths = std::move(suggested);
  result.disabledApplications = std::move(disabled);
  return result;
}

QString spec(const AppConfiguration& configuration) {
  QStringList words;
  for (const auto& row : configuration.bindings()) {
    const char name = char('a' + row.keys.at(0));
    const QString url = row.action.kind.getIf<Action::Kind::OpenURL>()->url;
    words.append(QString(QChar(name)) + QString(url.section('/', -1).toInt(), '\''));
  }
  return words.join(' ');
}

TEST(ConfigurationMerge, TheAppsChangeGoesOnTopOfTheOtherWritersChange) {
  struct Case {
    const char* name;
    const char* base;
    const char* ours;
    const char* theirs;
    const char* expected;
  };
  const Case cases[] = {
      {"both add", "a b", "a b c", "a b d", "a b d c"},
      {"we edit, they add", "a b c", "a b' c", "a b c d", "a b' c d"},
      {"we delete, they edit another", "a b c", "a c", "a b c'", "a c'"},
      {"they delete, we keep", "a b c", "a b c", "b c", "b c"},
      {"they delete what we edited: our edit stays", "a b", "a' b", "b", "b a'"},
      {"we delete what they edited: gone", "a b", "b", "a' b", "b"},
      {"both edit one binding: ours", "a b", "a' b", "a'' b", "a' b"},
      {"file unchanged: ours as it is, order too", "a b c", "c a b'", "a b c", "c a b'"},
  };
  for (const Case& c : cases) {
    const AppConfiguration result = ConfigurationMerge::merged(configuration(c.base), configuration(c.ours),
                                                               configuration(c.theirs));
    EXPECT_EQ(spec(result), QString::fromLatin1(c.expected)) << c.name;
  }
}

TEST(ConfigurationMerge, ListsAreTheAppsWhereItChangedThemElseTheirs) {
  const AppConfiguration base = configuration("a", {"/x"}, {});
  // The app moved /y to the front of the suggestions; the tool disabled /z.
  const AppConfiguration result = ConfigurationMerge::merged(base, configuration("a", {"/y", "/x"}, {}),
                                                             configuration("a b", {"/x"}, {"/z"}));
  EXPECT_EQ(result.suggestedDisabledApplicationPaths, (QStringList{"/y", "/x"}));
  EXPECT_EQ(result.disabledApplications, QStringList{"/z"});
  EXPECT_EQ(spec(result), "a b");
}

TEST(ConfigurationMerge, SameContentIgnoresTreeIdentitiesOnly) {
  const AppConfiguration one = configuration("a b");
  EXPECT_TRUE(ConfigurationMerge::sameContent(one, configuration("a b")));  // fresh tree ids
  EXPECT_FALSE(ConfigurationMerge::sameContent(one, configuration("b a")));
  EXPECT_FALSE(ConfigurationMerge::sameContent(one, configuration("a b'")));
  EXPECT_FALSE(ConfigurationMerge::sameContent(one, configuration("a b", {"/x"})));
}

}  // namespace
