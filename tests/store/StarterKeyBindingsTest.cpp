/*
 * Checks the rows StarterKeyBindings offers at first use, which depend on the applications a
 * lookup can find. The tests pass in a lookup function that maps an identifier to a path or to
 * nothing, and often records what it was asked. The resulting rows go through summarize, which
 * checks what they have in common and reduces the rest to a comparable form. One test uses a
 * simulated workspace in place of the function.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "platform/sim/SimPlatform.h"
#include "store/StarterKeyBindings.h"

namespace {

// Leaves out the identities of rows and actions, which differ between calls, so that summaries can
// be compared directly.
struct Summary {
  std::vector<int> keys;
  QString description;
  QString target;  // app or folder path, empty for the window toggle
  bool hide = false;
  bool operator==(const Summary&) const = default;
};

// Does more than convert: it also checks the properties shared by the rows, so each test that
// calls it verifies them as well. A row that opens neither an application nor a folder must be the
// window toggle.
std::vector<Summary> summarize(const std::vector<FlatKeysAndActionRow>& rows) {
  std::vector<Summary> out;
  for (const auto& row : rows) {
    Summary s{row.keys, row.action.actionDescription.value_or(QString()), {}, false};
    if (const auto* app = row.action.kind.getIf<Action::Kind::OpenApp>()) {
      s.target = app->path;
      s.hide = app->hideAppIfRunning;
      EXPECT_FALSE(app->launchArgumentsText.has_value());
      EXPECT_FALSE(app->switchToPreviousApp.has_value());
    } else if (const auto* folder = row.action.kind.getIf<Action::Kind::OpenFolder>()) {
      s.target = folder->folderPath;
      EXPECT_FALSE(folder->applicationPath.has_value());
    } else {
      EXPECT_TRUE(row.action.kind.is<Action::Kind::ToggleConfigurationWindow>());
    }
    // Every starter row: enabled, all applications, hold Space keeping its tap function.
    EXPECT_TRUE(row.enabled);
    EXPECT_TRUE(row.applicationScope.isAllApplications());
    EXPECT_EQ(row.leaderKey, LeaderKey::hold(49, true));
    EXPECT_FALSE(row.holdContinuationIndexAfterAction.has_value());
    EXPECT_TRUE(s.description.startsWith(QStringLiteral("Starter: ")));
    out.push_back(s);
  }
  return out;
}

// These rows do not depend on the lookup. Applications that are found are inserted from index 1,
// between the window toggle and the folder rows, which is why later tests look for the first one
// there.
const std::vector<Summary> kAlwaysRows = {
    {{0}, "Starter: Show Key Bindings", "", false},
    {{3, 8}, "Starter: Open Documents", "~/Documents", false},
    {{3, 2}, "Starter: Open Downloads", "~/Downloads", false},
    {{3, 15}, "Starter: Open Application Data", "~/.local/share", false},
};

}  // namespace

TEST(StarterKeyBindings, NothingInstalledGivesTheFourFixedRows) {
  std::vector<QString> asked;
  const auto rows = StarterKeyBindings::starterFlatRows([&](const QString& id) -> std::optional<QString> {
    asked.push_back(id);
    return std::nullopt;
  });
  EXPECT_EQ(summarize(rows), kAlwaysRows);
  // Every candidate was asked, in table order, terminals last; never a folder.
  std::vector<QString> expected;
  // Built from the table itself, so adding a candidate there does not require a change here.
  for (const auto& entry : StarterKeyBindings::applicationTable()) {
    for (const QString& id : entry.bundleIdentifiers) expected.push_back(id);
  }
  for (const QString& id : StarterKeyBindings::terminalEntry().bundleIdentifiers) expected.push_back(id);
  EXPECT_EQ(asked, expected);
}

TEST(StarterKeyBindings, EverythingInstalledGivesTwelveRowsAndOneTerminal) {
  std::vector<QString> asked;
  const auto rows = StarterKeyBindings::starterFlatRows([&](const QString& id) -> std::optional<QString> {
    asked.push_back(id);
    return QStringLiteral("/apps/") + id + QStringLiteral(".desktop");
  });
  const std::vector<Summary> summary = summarize(rows);
  // Four fixed rows plus eight applications, the terminal included.
  ASSERT_EQ(summary.size(), 12u);
  EXPECT_EQ(summary[1], (Summary{{11}, "Starter: Open Chrome", "/apps/google-chrome.desktop", false}));
  EXPECT_EQ(summary[7], (Summary{{1}, "Starter: Open Firefox", "/apps/firefox.desktop", false}));
  // The terminal is the row that hides its application if it is already running; the Chrome and
  // Firefox rows do not.
  EXPECT_EQ(summary[8], (Summary{{17}, "Starter: Open Terminal", "/apps/org.gnome.Terminal.desktop", true}));
  // Only the first candidate of each entry is asked once it is found.
  EXPECT_EQ(asked.size(), 8u);
  EXPECT_EQ(asked.back(), QStringLiteral("org.gnome.Terminal"));
}

TEST(StarterKeyBindings, LaterCandidateIsUsedWhenTheFirstIsMissing) {
  const auto rows = StarterKeyBindings::starterFlatRows([](const QString& id) -> std::optional<QString> {
    // Only this identifier is found, so the terminal candidates before it have to be passed over
    // and the search must go on. The four fixed rows and this one make 5.
    if (id == QStringLiteral("org.kde.konsole")) return QStringLiteral("/usr/share/applications/org.kde.konsole.desktop");
    return std::nullopt;
  });
  const auto summary = summarize(rows);
  ASSERT_EQ(summary.size(), 5u);
  EXPECT_EQ(summary[1], (Summary{{17}, "Starter: Open Terminal", "/usr/share/applications/org.kde.konsole.desktop", true}));
}

TEST(StarterKeyBindings, TwoCallsDifferOnlyInIdentities) {
  // Finds whatever it is asked for, so the comparison covers the full list.
  const auto locate = [](const QString& id) -> std::optional<QString> { return QStringLiteral("/a/") + id; };
  const auto first = StarterKeyBindings::starterFlatRows(locate);
  const auto second = StarterKeyBindings::starterFlatRows(locate);
  ASSERT_EQ(first.size(), second.size());
  // Collects four identifiers per index: the row's and its action's, from both calls. The set
  // drops duplicates, so 12 rows must leave 48 entries; fewer would mean that an identity was
  // reused.
  QSet<QUuid> ids;
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].action.kind, second[i].action.kind);
    EXPECT_EQ(first[i].keys, second[i].keys);
    ids << first[i].id << second[i].id << first[i].action.id << second[i].action.id;
  }
  EXPECT_EQ(ids.size(), static_cast<qsizetype>(first.size() * 4));
}

TEST(StarterKeyBindings, DefaultAsksTheWorkspace) {
  platform::sim::SimPlatform sim;
  // The second value is the identifier the starter table is matched against; the first is the path
  // expected in the row.
  sim.workspace->addInstalled({QStringLiteral("/usr/share/applications/code.desktop"), QStringLiteral("code"),
                               QStringLiteral("Visual Studio Code"), 0});
  const auto summary = summarize(StarterKeyBindings::starterFlatRows(sim.workspace.get()));
  ASSERT_EQ(summary.size(), 5u);
  EXPECT_EQ(summary[1], (Summary{{8}, "Starter: Open Visual Studio Code", "/usr/share/applications/code.desktop", false}));
}
