// Column customization, the cells' and action rows' texts, and the group-name
// rename state.
#include <gtest/gtest.h>

#include "editor/EditorTestRows.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/list/BindingRowTexts.h"
#include "editor/list/GroupNameEditState.h"
#include "editor/list/KeyBindingsTableColumns.h"

using namespace editor;
using namespace editor_test;

// Decoding either accepts a complete set of columns or returns the defaults as a whole; a partly
// usable layout is not repaired.
TEST(KeyBindingsTableColumns, CustomizationRoundTripsAndFallsBackOnUnreadableData) {
  using Customization = KeyBindingsTableColumnCustomization;
  const auto defaults = Customization::defaults();
  // An ASSERT rather than an EXPECT, because the next line indexes entry 4 and must not run on a
  // shorter list.
  ASSERT_EQ(defaults.entries.size(), 5u);
  EXPECT_EQ(defaults.entries[4], (Customization::Entry{"status", 56}));

  Customization moved;
  // The order differs from the defaults, so the round trip proves that order is stored as well as
  // width. The widths must lie within the limits, or decode would clamp them and the comparison
  // would fail: status 60 fits 42 to 72, and keys 71 sits exactly on its minimum.
  moved.entries = {{"status", 60}, {"keys", 71}, {"action", 120}, {"target", 300}, {"scope", 48}};
  EXPECT_EQ(Customization::decode(moved.encode()), moved);

  // From the top: no data, text that is not JSON, an array instead of an object, columns that is
  // not a list, one column instead of five, a repeated id, and an unknown id. The last two have
  // five entries, so checking the count alone would let them through.
  const std::vector<std::optional<QByteArray>> unreadable{
      std::nullopt, QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"columns":5})"),
      QByteArray(R"({"columns":[{"id":"keys","width":71}]})"),
      QByteArray(R"({"columns":[{"id":"keys","width":71},{"id":"keys","width":71},{"id":"action","width":1},{"id":"target","width":1},{"id":"scope","width":1}]})"),
      QByteArray(R"({"columns":[{"id":"nope","width":71},{"id":"status","width":71},{"id":"action","width":1},{"id":"target","width":1},{"id":"scope","width":1}]})")};
  for (const auto& data : unreadable) EXPECT_EQ(Customization::decode(data), defaults) << data.value_or("<none>").constData();

  // Stored widths are held inside the limits: Enabled 42–72, others their minimum.
  Customization extreme;
  // Out-of-range widths are corrected instead of rejecting the layout: keys goes from 3 up to 71
  // and status from 500 down to 72, while the entries keep their places.
  extreme.entries = {{"keys", 3}, {"action", 120}, {"target", 142}, {"scope", 37}, {"status", 500}};
  const auto clamped = Customization::decode(extreme.encode());
  EXPECT_EQ(clamped.entries[0].width, 71);
  EXPECT_EQ(clamped.entries[4].width, 72);
  // The same limits apply without a decode: status rises from 10 to 42, while target keeps 5000
  // because it has no upper limit near that size.
  EXPECT_EQ(KeyBindingsTableColumn::withIdentifier("status")->clampedWidth(10), 42);
  EXPECT_EQ(KeyBindingsTableColumn::withIdentifier("target")->clampedWidth(5000), 5000);
}

TEST(KeyBindingsTableColumns, ShortcutSortPutsHoldBeforeTapIgnoringCase) {
  const auto tap = makeRow({kA}, tapCommand());
  const auto hold = makeRow({kB}, holdSpace());
  auto disabled = makeRow({kS});
  disabled.enabled = false;
  // The input lists tap first, so a sort that left the order alone would fail. Ascending order on
  // the trigger text puts "hold" ahead of "tap".
  const auto sorted = sortedRows({tap, hold}, {KeyBindingSortDescriptor{KeyBindingSortDescriptor::Column::trigger, true}});
  EXPECT_TRUE(triggerTableText(hold).startsWith("hold")) << triggerTableText(hold).toStdString();
  EXPECT_EQ(sorted.front().id, hold.id);
  // Ascending order on the enabled column places disabled rows first; again the input is given the
  // other way round.
  const auto byStatus = sortedRows({hold, disabled}, {{KeyBindingSortDescriptor::Column::enabled, true}});
  EXPECT_EQ(byStatus.front().id, disabled.id);
}

TEST(BindingRowTexts, TargetTextsAccessoriesAndTitles) {
  // Both flags start out true and the arguments are filled in, then the test switches the options
  // off one by one to show which accessory wins and what remains.
  Action::Kind::OpenApp app{"/usr/share/applications/org.gnome.Terminal.desktop", true, "--tab", true};
  const Action withArgs(app);
  // The expected strings build on the presentation's own primary target, so this test pins only
  // the arguments suffix added after it.
  const auto primary = ActionListPresentation(withArgs).primaryTarget.value_or("");
  EXPECT_EQ(BindingRowTexts::visibleTargetText(withArgs), primary + " - args --tab");
  // With both options set, returning to the previous app takes precedence over hiding. The hide
  // symbol appears only once switchToPreviousApp is cleared, and no symbol is left when both are
  // off.
  EXPECT_EQ(BindingRowTexts::accessorySymbol(withArgs)->systemImageName, "arrow.uturn.backward");
  // An empty arguments string counts as no arguments, so the suffix disappears entirely instead of
  // leaving a bare "args".
  app.launchArgumentsText = "";
  app.switchToPreviousApp = std::nullopt;
  const Action plain(app);
  EXPECT_EQ(BindingRowTexts::visibleTargetText(plain), primary);
  EXPECT_EQ(BindingRowTexts::accessorySymbol(plain)->systemImageName, "eye.slash");
  app.hideAppIfRunning = false;
  EXPECT_EQ(BindingRowTexts::accessorySymbol(Action(app)), std::nullopt);

  // A description leads the tooltip, the target application's path follows.
  const Action described(app, QString("Starter: untranslated"));
  // QStringList::value returns an empty string for a missing index, so a tooltip with too few
  // lines fails the comparison and does not crash the test.
  const QStringList help = BindingRowTexts::targetHelpText(described).split('\n');
  EXPECT_EQ(help.value(0), "Starter: untranslated");
  EXPECT_EQ(help.value(1), app.path);
  EXPECT_EQ(BindingRowTexts::primaryText(described), "Starter: untranslated");
  // A description in HTML reads as its text in the outline, never as markup.
  EXPECT_EQ(BindingRowTexts::primaryText(Action(app, QString("<b>Tea</b> timer <i>(four minutes)</i>"))),
            "Tea timer (four minutes)");

  // An action with neither description nor target falls back to its kind text for the title, and
  // its target text is empty.
  const Action sleep(Action::Kind::Sleep{});
  EXPECT_EQ(BindingRowTexts::primaryText(sleep), ActionListPresentation(sleep).kindText);
  EXPECT_EQ(BindingRowTexts::targetDisplayText(sleep), "");
}

TEST(BindingRowTexts, MetadataScopeWidthAndSelectedPath) {
  KeyBindingTreePresentation::ActionItem item{makeRow({kA}, holdSpace(), allApps(), false), QString("After running: x"), false};
  // The disabled state comes before the continuation text. Below, an enabled row with a null
  // continuation adds no items at all, not empty ones.
  EXPECT_EQ(BindingRowTexts::metadataItems(item), (QStringList{"Disabled", "After running: x"}));
  item.row.enabled = true;
  item.continuationText = QString();
  EXPECT_TRUE(BindingRowTexts::metadataItems(item).isEmpty());

  // The width is not a plain multiple of the icon count: all applications takes 18, two
  // applications take 40 rather than 36, and a third adds 18 more.
  EXPECT_EQ(BindingRowTexts::scopeBadgeIconWidth(allApps()), 18);
  EXPECT_EQ(BindingRowTexts::scopeBadgeIconWidth(only({"/a.desktop", "/b.desktop"})), 40);
  EXPECT_EQ(BindingRowTexts::scopeBadgeIconWidth(only({"/a.desktop", "/b.desktop", "/c.desktop"})), 58);

  // A node is on the selected path when its leader equals the selected row's and its keys are a
  // prefix of the selected keys, the full sequence included. For A, B both {A} and {A, B} match,
  // while {A, S} parts at the second key. A leader that differs only in holdSpace's argument does
  // not match, nor does anything without a selection.
  const std::optional<FlatKeysAndActionRow> selected = makeRow({kA, kB});
  EXPECT_TRUE(BindingRowTexts::isInSelectedPath(selected, holdSpace(), {kA}));
  EXPECT_TRUE(BindingRowTexts::isInSelectedPath(selected, holdSpace(), {kA, kB}));
  EXPECT_FALSE(BindingRowTexts::isInSelectedPath(selected, holdSpace(), {kA, kS}));
  EXPECT_FALSE(BindingRowTexts::isInSelectedPath(selected, tapCommand(), {kA}));
  EXPECT_FALSE(BindingRowTexts::isInSelectedPath(selected, holdSpace(false), {kA}));
  EXPECT_FALSE(BindingRowTexts::isInSelectedPath(std::nullopt, holdSpace(), {kA}));
}

// A screen reader reads an outline row as the row reads on screen: its
// title, its kind, the shortcut as said aloud, its metadata and its scope;
// never the table's sort text with the leader's raw key code.
TEST(BindingRowTexts, OutlineRowsAreNamedAsTheyRead) {
  using Item = KeyBindingTreePresentation::ActionItem;
  const QString sleep = ActionListPresentation(Action(Action::Kind::Sleep{})).kindText;
  auto described = rowWith(Action::Kind::Sleep{}, QString("Nap"));
  described.keys = {kA, kB};
  const auto scoped = makeRow({kK}, tapCommand(), only({"/opt/tea/tea.desktop"}), false);
  // Without a description the title would be the kind text itself, so it is spoken once; with
  // "Nap" both are read. The leader is followed by "then" and the keys separated by commas, and
  // "Disabled" or the continuation text comes before the scope.
  const struct {
    Item item;
    QString name;
  } cases[] = {
      {Item{makeRow({kA}), std::nullopt, false}, sleep + ", hold Space, then A, All applications"},
      {Item{described, QString("After running: keep listening"), true},
       "Nap, " + sleep + ", hold Space, then A, B, After running: keep listening, All applications"},
      {Item{scoped, std::nullopt, false},
       sleep + ", tap Ctrl, then K, Disabled, " + scopeDisplayText(scoped.applicationScope)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BindingRowTexts::accessibilityText(c.item), c.name);
    EXPECT_FALSE(BindingRowTexts::accessibilityText(c.item).contains("49"));
  }
  // What the prefix-action badge says goes to the row's description.
  EXPECT_EQ(BindingRowTexts::accessibilityDescription({}), "");
  const auto prefix = makeRow({kA}, holdSpace(), allApps(), true, -1);
  // Only the leading title line is pinned here; the explanation after the line break may change
  // without failing this test.
  EXPECT_TRUE(BindingRowTexts::accessibilityDescription({ShortcutPrefixActionEffect{prefix}})
                  .startsWith("Prefix action runs first\n"));
}

// One state object runs through the whole test, so each block starts from the stored name and
// draft left by the one before it.
TEST(GroupNameEditState, CommitsTrimmedNamesOnceAndFollowsTheStoredName) {
  GroupNameEditState state(QString("Apps"));
  // Passing false leaves the state out of editing, so a caller can forward its own condition
  // directly.
  state.beginEditing(false);
  EXPECT_FALSE(state.isEditing());

  state.beginEditing(true);
  state.setDraftName("  Browsers \n");
  // A commit returns the trimmed name for the caller to store, ends editing and replaces the draft
  // with the trimmed text.
  EXPECT_EQ(state.commitAndStopEditing(), QString("Browsers"));
  EXPECT_EQ(state.draftName(), "Browsers");
  // The focus loss that follows Return commits nothing more.
  EXPECT_EQ(state.commitAndStopEditing(), std::nullopt);

  // The caller reports the saved name back, and later commits are compared with it. " Browsers "
  // trims to the stored name, so nothing is returned and the draft keeps its spaces.
  state.setStoredName(QString("Browsers"));
  state.beginEditing(true);
  state.setDraftName(" Browsers ");
  EXPECT_EQ(state.commitAndStopEditing(), std::nullopt);
  EXPECT_EQ(state.draftName(), " Browsers ");

  state.beginEditing(true);
  state.setDraftName("   ");
  // A blank draft commits an empty string, which is a real change of name; nullopt means there is
  // nothing to store. Callers must keep the two apart.
  EXPECT_EQ(state.commitAndStopEditing(), QString(""));

  state.beginEditing(true);
  state.setDraftName("typing");
  // A stored name that changes during editing, as after an undo, overwrites the unsaved draft
  // "typing" but leaves the editor open.
  state.setStoredName(QString("Undone"));
  EXPECT_EQ(state.draftName(), "Undone");
  EXPECT_TRUE(state.isEditing());
}
