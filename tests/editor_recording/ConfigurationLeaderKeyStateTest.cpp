/*
 * Checks how a leader key choice is turned into a reported hot key and how recorded combinations
 * are stored by name. The state is seeded from the host's hot key, and each later call returns the
 * hot key to report, or nothing when there is none. It remembers earlier choices, so the steps
 * within a test depend on their order. The store is first tried in memory, where writes can be
 * counted, and then over user defaults kept in a folder, where values must survive reopening.
 */
#include <gtest/gtest.h>

#include <map>

#include "editor/recording/ConfigurationLeaderKeyState.h"

using namespace editor;
using Kind = ConfigurationLeaderKeyState::LeaderKeyKind;

namespace {

// Counts each setShortcut call, removals included, so a test can tell a needless write from none
// at all; the stored values alone would look the same.
struct MemoryStore final : NamedShortcutStore {
  std::map<QString, RecordedHotKeyShortcut> values;
  int writes = 0;
  std::optional<RecordedHotKeyShortcut> shortcut(const QString& name) const override {
    auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional(found->second);
  }
  void setShortcut(const std::optional<RecordedHotKeyShortcut>& value, const QString& name) override {
    ++writes;
    if (value) {
      values[name] = *value;
    } else {
      values.erase(name);
    }
  }
};

const QString kName = ConfigurationLeaderKeyState::kRecorderName;

}  // namespace

TEST(ConfigurationLeaderKeyState, PreparesTheStoreFromTheHost) {
  MemoryStore store;
  store.values[kName] = {1, 0x100};  // left by an earlier edit
  // No host combination means the leftover has to go, which is the first of the two writes counted
  // below. Of the next two calls only the first writes.
  ConfigurationLeaderKeyState::prepareStore(store, kName, std::nullopt);
  EXPECT_FALSE(store.shortcut(kName));

  const HotKey cmdShiftK = HotKey::combo(40, 0x300);
  ConfigurationLeaderKeyState::prepareStore(store, kName, cmdShiftK);
  ConfigurationLeaderKeyState::prepareStore(store, kName, cmdShiftK);
  EXPECT_EQ(store.shortcut(kName), (RecordedHotKeyShortcut{40, 0x300}));
  EXPECT_EQ(store.writes, 2);  // written only when it held something else

  // A single modifier is not a combination, so the store is left alone: the count stays at 2.
  ConfigurationLeaderKeyState::prepareStore(store, kName, HotKey::singleModifier(SingleTapModifier::shift));
  EXPECT_EQ(store.writes, 2);
}

TEST(ConfigurationLeaderKeyState, Reports) {
  auto fresh = ConfigurationLeaderKeyState::seeded(std::nullopt);
  EXPECT_EQ(fresh.selectedLeaderKeyKind, Kind::combo);
  EXPECT_EQ(fresh.selectKind(Kind::singleModifier), HotKey::singleModifier(SingleTapModifier::command));
  EXPECT_EQ(fresh.selectModifier(SingleTapModifier::option), HotKey::singleModifier(SingleTapModifier::option));
  EXPECT_EQ(fresh.selectKind(Kind::combo), std::nullopt);  // nothing recorded
  EXPECT_EQ(fresh.recorderChanged(RecordedHotKeyShortcut{40, 0x100}), HotKey::combo(40, 0x100));
  // Gives Option, not the initial Command: the modifier picked earlier outlives the switch to the
  // combination and back.
  EXPECT_EQ(fresh.selectKind(Kind::singleModifier), HotKey::singleModifier(SingleTapModifier::option));
  // The single modifier half is selected at this point. Clearing the recorder still moves the
  // selection to the combination half, and with nothing recorded there is no hot key to report.
  EXPECT_EQ(fresh.recorderChanged(std::nullopt), std::nullopt);  // cleared
  EXPECT_EQ(fresh.selectedLeaderKeyKind, Kind::combo);

  // The host's combination is kept when switching halves.
  auto fromHost = ConfigurationLeaderKeyState::seeded(HotKey::combo(40, 0x300));
  fromHost.selectKind(Kind::singleModifier);
  EXPECT_EQ(fromHost.selectKind(Kind::combo), HotKey::combo(40, 0x300));

  auto single = ConfigurationLeaderKeyState::seeded(HotKey::singleModifier(SingleTapModifier::control));
  EXPECT_EQ(single.selectedLeaderKeyKind, Kind::singleModifier);
  EXPECT_EQ(single.currentModifier, SingleTapModifier::control);
}

#include <QTemporaryDir>

#include "editor/recording/UserDefaultsShortcutStore.h"
#include "platform/FileUserDefaults.h"

TEST(UserDefaultsShortcutStore, KeepsCombinationsByNameAcrossReopening) {
  QTemporaryDir folder;
  {
    // This block ends before the folder is opened again, so the second store can only get its
    // values from what the first left on disk.
    platform::FileUserDefaults defaults(folder.path(), "name.tirl.Orvane");
    UserDefaultsShortcutStore store(defaults);
    EXPECT_EQ(store.shortcut(kName), std::nullopt);
    // 65585 is 65536 + 49, so a key code cut to 16 bits would come back as 49.
    store.setShortcut(RecordedHotKeyShortcut{65585, 0x1100}, kName);
    store.setShortcut(RecordedHotKeyShortcut{1, 0x100}, "other");
  }
  platform::FileUserDefaults defaults(folder.path(), "name.tirl.Orvane");
  UserDefaultsShortcutStore store(defaults);
  EXPECT_EQ(store.shortcut(kName), (RecordedHotKeyShortcut{65585, 0x1100}));
  store.setShortcut(std::nullopt, kName);
  EXPECT_EQ(store.shortcut(kName), std::nullopt);
  EXPECT_EQ(store.shortcut("other"), (RecordedHotKeyShortcut{1, 0x100}));
  // Written past the store, under its key prefix plus the name. A negative key code makes the
  // entry read as absent instead of as a shortcut.
  defaults.setValue("KeyboardShortcuts_broken", QVariantMap{{"carbonKeyCode", -1.0}, {"carbonModifiers", 0.0}});
  EXPECT_EQ(store.shortcut("broken"), std::nullopt);
}
