// The runtime binding tree: which rows apply, how leaders merge, what the
// search texts hold, and how application paths are compared.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "KeyEventEngineCoreTimeline.h"
#include "engine/RuntimeBindingTree.h"
#include "platform/sim/SimPlatform.h"

using namespace enginetest;
using namespace enginetest::keys;

namespace {

// These two leaders share a key and differ only in the tap flag. They are unequal as lookup keys,
// yet their rows end up in one tree, which the merge test below relies on.
const LeaderKey kSpace = LeaderKey::hold(Space, true);
const LeaderKey kSpaceNoTap = LeaderKey::hold(Space, false);
const LeaderKey kCommandTap = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));

// Builds an enabled row whose Sleep action is mere filler. An empty description is passed as no
// description at all, and the default scope admits the row even when no frontmost application is
// known.
FlatKeysAndActionRow row(const LeaderKey& leader, std::vector<int> keys, const QString& description = {},
                         ApplicationScope scope = {}) {
  FlatKeysAndActionRow r;
  r.leaderKey = leader;
  r.keys = std::move(keys);
  r.action = Action(Action::Kind::Sleep{}, description.isEmpty() ? std::nullopt : std::optional<QString>(description));
  r.applicationScope = std::move(scope);
  return r;
}

// Finds the tree by its leader, then follows the keys down from its root. Null means that either
// the leader or the path is missing. The pointer leads into the trees, so they have to outlive its
// use.
const RuntimeBindingNode* at(const RuntimeBindings& trees, const LeaderKey& leader, std::vector<int> keys) {
  const RuntimeBindingNode* root = trees.find(leader);
  return root ? KeyEventEngineCore::node(keys, *root) : nullptr;
}

TEST(RuntimeBindingTree, KeepsOnlyEnabledRowsWithKeys) {
  EXPECT_TRUE(RuntimeBindingTreeBuilder::tree({}, std::nullopt, {}).isEmpty());
  FlatKeysAndActionRow disabled = row(kSpace, {A});
  disabled.enabled = false;
  // Rows that are left out must not leave a bare root behind either: the result as a whole is
  // empty.
  EXPECT_TRUE(RuntimeBindingTreeBuilder::tree({disabled, row(kSpace, {})}, std::nullopt, {}).isEmpty());

  // Both rows share a leader, so the tree exists because of [S], and the disabled row must still
  // add no node for [A].
  const auto trees = RuntimeBindingTreeBuilder::tree({disabled, row(kSpace, {S})}, std::nullopt, {});
  EXPECT_EQ(at(trees, kSpace, {A}), nullptr);
  // Stopping here on null also protects the dereference below: a node at [S] implies that the
  // leader has a root.
  ASSERT_NE(at(trees, kSpace, {S}), nullptr);
  // The root itself never holds an action.
  EXPECT_FALSE(trees.find(kSpace)->action);
}

// The two empty lists are opposites: "all but" nothing admits every application, "only" nothing
// admits none. With no frontmost application, only the "all but" scopes apply.
TEST(RuntimeBindingTree, ApplicationScopesAdmitTheFrontmostApplication) {
  const QString editor = QStringLiteral("/usr/share/applications/editor.desktop");
  const QString browser = QStringLiteral("/usr/share/applications/browser.desktop");
  struct Case {
    const char* name;
    ApplicationScope scope;
    std::optional<QString> frontmost;
    bool applies;
  };
  const std::vector<Case> cases = {
      {"allBut empty, no app", ApplicationScope::allBut(), std::nullopt, true},
      {"allBut empty", ApplicationScope::allBut(), editor, true},
      {"allBut other", ApplicationScope::allBut({browser}), editor, true},
      {"allBut this", ApplicationScope::allBut({editor}), editor, false},
      {"allBut this, no app", ApplicationScope::allBut({editor}), std::nullopt, true},
      {"only this", ApplicationScope::only({editor}), editor, true},
      {"only other", ApplicationScope::only({browser}), editor, false},
      {"only empty", ApplicationScope::only({}), editor, false},
      {"only this, no app", ApplicationScope::only({editor}), std::nullopt, false},
  };
  for (const Case& c : cases) {
    // With a single row in the tree, the presence of a node at [A] is exactly the verdict on its
    // scope.
    const auto trees = RuntimeBindingTreeBuilder::tree({row(kSpace, {A}, {}, c.scope)}, c.frontmost, {});
    EXPECT_EQ(at(trees, kSpace, {A}) != nullptr, c.applies) << c.name;
  }
}

TEST(RuntimeBindingTree, ScopePathsMatchThroughLinksAndPrivateAliases) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString real = dir.filePath(QStringLiteral("real.desktop"));
  QFile file(real);
  // Opening for writing creates the file. It has to exist, because a link can be resolved to its
  // target only if the target is there.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString link = dir.filePath(QStringLiteral("link.desktop"));
  ASSERT_TRUE(QFile::link(real, link));
  // No directory named sub exists, so the path cannot be resolved by walking the file system; its
  // dots have to be removed as text before it equals the real path.
  const QString dotted = dir.path() + QStringLiteral("/./sub/../real.desktop");

  EXPECT_TRUE(RuntimeBindingTreeBuilder::contains({link}, real));
  EXPECT_TRUE(RuntimeBindingTreeBuilder::contains({dotted}, real));
  EXPECT_FALSE(RuntimeBindingTreeBuilder::contains({}, real));
  EXPECT_FALSE(RuntimeBindingTreeBuilder::contains({dir.filePath(QStringLiteral("other.desktop"))}, real));

  // A scope that names a link applies to the application it points at.
  const auto trees = RuntimeBindingTreeBuilder::tree({row(kSpace, {A}, {}, ApplicationScope::only({link}))}, real, {});
  EXPECT_NE(at(trees, kSpace, {A}), nullptr);

  using Cache = CanonicalApplicationPathCache;
  // The prefix is dropped only in front of the whole path components var, tmp and etc.
  // "/private/variable" merely begins with the same letters and stays as it is.
  EXPECT_EQ(Cache::normalizedPrivateAliasPath("/private/var/folders/x"), "/var/folders/x");
  EXPECT_EQ(Cache::normalizedPrivateAliasPath("/private/tmp"), "/tmp");
  EXPECT_EQ(Cache::normalizedPrivateAliasPath("/private/etc/hosts"), "/etc/hosts");
  EXPECT_EQ(Cache::normalizedPrivateAliasPath("/private/variable"), "/private/variable");
  EXPECT_EQ(Cache::normalizedPrivateAliasPath("/usr/bin"), "/usr/bin");
  // Neither path exists on disk, so this match rests on the alias rule alone and not on resolving
  // links.
  EXPECT_TRUE(RuntimeBindingTreeBuilder::contains({"/private/var/nonexistent/App"}, "/var/nonexistent/App"));
}

TEST(RuntimeBindingTree, LaterRowWinsAndPrefixesKeepTheirActions) {
  FlatKeysAndActionRow first = row(kSpace, {A}, "first");
  FlatKeysAndActionRow second = row(kSpace, {A}, "second");
  FlatKeysAndActionRow longer = row(kSpace, {A, S}, "longer");
  // The order matters: the second row for [A] comes after the longer one, so replacing the action
  // at [A] must leave the child at [S] in place.
  const auto trees = RuntimeBindingTreeBuilder::tree({first, longer, second}, std::nullopt, {});
  const RuntimeBindingNode* a = at(trees, kSpace, {A});
  ASSERT_TRUE(a && a->action);
  EXPECT_EQ(a->action->bindingID, second.id);
  EXPECT_EQ(a->action->action, second.action);
  ASSERT_NE(a->child(S), nullptr);
  EXPECT_EQ(a->child(S)->action->bindingID, longer.id);
  // No continuation index reads as 0; a given one is kept.
  EXPECT_EQ(a->action->holdContinuationIndexAfterAction, 0);
  // -1 differs from the default of 0, so the check can tell a kept value from one that was
  // dropped.
  longer.holdContinuationIndexAfterAction = -1;
  EXPECT_EQ(at(RuntimeBindingTreeBuilder::tree({longer}, std::nullopt, {}), kSpace, {A, S})
                ->action->holdContinuationIndexAfterAction,
            -1);
}

TEST(RuntimeBindingTree, HoldLeadersOnOneKeyShareATreeThatKeepsTheTap) {
  // Runs both row orders, since the tap-keeping leader has to win whether it comes first or
  // second.
  for (bool tapFirst : {true, false}) {
    std::vector<FlatKeysAndActionRow> rows = {row(kSpaceNoTap, {A}), row(kSpace, {S})};
    if (tapFirst) std::swap(rows[0], rows[1]);
    rows.push_back(row(kCommandTap, {A}));
    const auto trees = RuntimeBindingTreeBuilder::tree(rows, std::nullopt, {});
    // Three rows give two trees: both hold leaders on Space share one, and the command tap has its
    // own.
    EXPECT_EQ(trees.size(), 2u);
    // The row given with this leader is in the tree, but only under the leader that stands for
    // all. A lookup with the losing leader finds nothing.
    EXPECT_FALSE(trees.contains(kSpaceNoTap));
    EXPECT_NE(at(trees, kSpace, {A}), nullptr);
    EXPECT_NE(at(trees, kSpace, {S}), nullptr);
    EXPECT_NE(at(trees, kCommandTap, {A}), nullptr);
  }
  // Without a tap-keeping row the first leader in row order stands for all.
  const auto trees = RuntimeBindingTreeBuilder::tree({row(kSpaceNoTap, {A})}, std::nullopt, {});
  EXPECT_TRUE(trees.contains(kSpaceNoTap));
}

TEST(RuntimeBindingTree, SearchTextFindsTheBrowserThroughTheWorkspaceGiven) {
  platform::sim::SimWorkspace workspace;
  // The action names a browser, not a path. The workspace entry supplies the path that the search
  // text is expected to contain.
  workspace.addInstalled(platform::ApplicationInfo{"/usr/share/applications/brave.desktop", "com.brave.Browser", "Brave", 0});
  FlatKeysAndActionRow tab = row(kSpace, {A}, "Mail tab");
  tab.action = Action(Action::Kind::FocusBrowserTab{{Action::Kind::BrowserTabInfo::Browser::braveBrowser,
                                                     Action::Kind::BrowserTabInfo::MatchKind::exactURL, "x",
                                                     std::nullopt}},
                      QStringLiteral("Mail tab"));
  const auto withWorkspace = RuntimeBindingTreeBuilder::tree({tab}, std::nullopt, {}, &workspace);
  EXPECT_TRUE(at(withWorkspace, kSpace, {A})->action->searchText.contains("/usr/share/applications/brave.desktop"));
  // The workspace argument is optional: without it the binding is still built, and its text merely
  // lacks the browser's path.
  const auto without = RuntimeBindingTreeBuilder::tree({tab}, std::nullopt, {});
  EXPECT_FALSE(at(without, kSpace, {A})->action->searchText.contains("brave.desktop"));
}

TEST(RuntimeBindingTree, SearchTextHoldsKeysDescriptionGroupAndApplication) {
  // Key code 300 has no name and is written out with its number, so that the text still has one
  // entry for each key.
  FlatKeysAndActionRow described = row(kSpace, {A, 300}, "Open mail");
  // Has no description on purpose. Its second line must then be filled with some other text, whose
  // wording this test leaves open.
  FlatKeysAndActionRow app;
  app.leaderKey = kSpace;
  app.keys = {S, D};
  app.action = Action(Action::Kind::OpenApp{"/usr/share/applications/mail.desktop", true, std::nullopt, std::nullopt});
  FlatKeysAndActionRow space = row(kSpace, {Space}, "Typing");
  // The group carries the leader without the tap flag while the rows use the one with it. The last
  // check still expects "Apps", so groups are matched to rows regardless of that flag.
  KeyBindingGroupMetadata group{kSpaceNoTap, {S}, QStringLiteral("Apps")};
  const auto trees = RuntimeBindingTreeBuilder::tree({described, app, space}, std::nullopt, {group});

  EXPECT_EQ(at(trees, kSpace, {A, 300})->action->searchText, "A Unknow(300)\nOpen mail");
  EXPECT_EQ(at(trees, kSpace, {Space})->action->searchText, "Space\nTyping");
  const QString appText = at(trees, kSpace, {S, D})->action->searchText;
  const QStringList lines = appText.split(QLatin1Char('\n'));
  // Stops the test if the count is off, since the lines are read by index below. Four lines also
  // mean that no group name was added.
  ASSERT_EQ(lines.size(), 4) << appText.toStdString();
  EXPECT_EQ(lines[0], "S D");
  EXPECT_FALSE(lines[1].isEmpty());
  // The group on [S] does not name the binding on [S, D]: only a group whose
  // path is exactly the row's keys does.
  EXPECT_EQ(lines[2], "/usr/share/applications/mail.desktop");
  EXPECT_EQ(lines[3], "Hide app if already running.");

  // Both rows lie on or below the group's path, but the name is expected on [S], whose keys equal
  // that path.
  const auto grouped = RuntimeBindingTreeBuilder::tree({row(kSpace, {S}, "Mail"), row(kSpace, {S, D})},
                                                       std::nullopt, {group});
  EXPECT_EQ(at(grouped, kSpace, {S})->action->searchText, "S\nMail\nApps");
}

}  // namespace
