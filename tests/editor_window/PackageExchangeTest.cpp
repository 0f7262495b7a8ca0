// Key bindings in and out of the key-bindings window: import and export of
// package files, copy and paste through the clipboard, and the merge with
// its questions about duplicates.
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "EditorWindowFixture.h"
#include "platform/ClipboardCapture.h"
#include "editor/EditorTestRows.h"
#include "common/EnglishPluralForms.h"
#include "editor/EditorText.h"
#include "store/KeyBindingPackage.h"
#include "store/PackagePasteboard.h"

using namespace editor_test;
using namespace editor_window_test;

namespace {

// Runs import, export and paste of key bindings against a real editor state and compares what
// reaches the store, the selection, the undo stack and the recorded alerts. A test usually starts
// the window on known rows, queues button numbers in `alerts.answers`, sets `chosenFile` or fills
// `pasteboard`, and then runs the command. The queue is shared by every kind of alert, so its
// order must follow the order in which the questions come up. These enumerators are positions in
// the button row: Merge New, Replace All, Cancel give 0, 1 and 2.
enum Answer { mergeNew = 0, replaceAll = 1, cancelApply = 2 };
// Buttons of the question about one duplicate. They go into the same queue as the other answers:
// `{skip, 0}` skips the duplicate and then closes the summary that follows.
enum Duplicate { replace = 0, skip = 1, cancelMerge = 2 };

// Members of this class are built after the window fixture and destroyed before it, so the plural
// forms are in place for the whole test body.
class PackageExchangeTest : public EditorWindowTest {
 protected:
  // The app's English plural forms, as the app installs them.
  PackageExchangeTest() { QCoreApplication::installTranslator(&m_pluralForms); }
  // A destructor body runs before the members are destroyed, so the translator is taken out while
  // it still exists.
  ~PackageExchangeTest() override { QCoreApplication::removeTranslator(&m_pluralForms); }
  // Initialised before the constructor body runs, which is what lets the constructor install its
  // address.
  common::EnglishPluralForms m_pluralForms{editor::pluralTexts()};

  // Starts the window and pushes the writes of the start itself out to disk, so that they are not
  // mistaken for an effect of the command under test.
  void startWith(const std::vector<FlatKeysAndActionRow>& rows) {
    start(rows);
    store().flushPendingWrites();
  }
  // Reads the store, not the window's mirror: a change that only reached the screen would not show
  // up here.
  std::vector<FlatKeysAndActionRow> storedRows() { return store().configuration().bindings(); }
  // Writes into the test's own folder and returns the full path. Opening for writing truncates, so
  // a name can be reused for the next case, and the local QFile closes on return, before anyone
  // reads the path.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = m_dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // Flushes first, since a delayed write would otherwise leave the old bytes on disk and make a
  // changed configuration look untouched. A file that cannot be opened gives an empty array, so
  // two failed reads would compare equal.
  QByteArray configFileBytes() {
    store().flushPendingWrites();
    QFile file(store().configURL());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Stamps the package with the current time, so do not count on two calls for the same rows
  // giving the same bytes.
  static QByteArray packageBytes(const std::vector<FlatKeysAndActionRow>& rows) {
    return KeyBindingPackageCodec::encode(KeyBindingPackage::make(rows, QDateTime::currentDateTimeUtc()));
  }
  // Keeps the order of the rows, so comparing two results checks position as well as membership.
  // Checks on the selection use a QSet instead, where order does not count.
  static std::vector<QUuid> ids(const std::vector<FlatKeysAndActionRow>& rows) {
    std::vector<QUuid> result;
    for (const auto& row : rows) result.push_back(row.id);
    return result;
  }
};

// Works on its own copy and leaves the id alone, so the result still stands for the same binding
// with another description.
FlatKeysAndActionRow withDescription(FlatKeysAndActionRow row, const char* text) {
  row.action.actionDescription = QString::fromUtf8(text);
  return row;
}

// ---- Import

TEST_F(PackageExchangeTest, ImportAsksMergeOrReplaceFromTheDownloadsFolder) {
  // The three rows use different keys, so merging the file into `a` raises no duplicate question
  // and one queued answer per import is enough.
  const auto a = makeRow({kA}), b = makeRow({kB});
  startWith({a});
  const auto incoming = makeRow({kK});
  chosenFile = writeFile(QStringLiteral("in.ovbindings"), packageBytes({incoming, b}));

  alerts.answers = {cancelApply};
  importKeyBindings();
  ASSERT_EQ(filePanels.size(), 1u);
  EXPECT_EQ(filePanels[0].kind, editor::KeyBindingsFilePanel::Kind::open);
  EXPECT_EQ(filePanels[0].title, QStringLiteral("Import Key Bindings"));
  EXPECT_EQ(filePanels[0].prompt, QStringLiteral("Import"));
  EXPECT_EQ(filePanels[0].directory, QStandardPaths::standardLocations(QStandardPaths::DownloadLocation).value(0));
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Import 2 key bindings?"));
  std::vector<QString> buttons;
  for (const auto& button : alerts.shown[0].buttons) buttons.push_back(button.title);
  EXPECT_EQ(buttons, (std::vector<QString>{"Merge New", "Replace All", "Cancel"}));
  // The file was already read when the question came up; cancelling there must leave the store as
  // it was.
  EXPECT_EQ(ids(storedRows()), std::vector<QUuid>{a.id}) << "Cancel changes nothing";

  alerts.answers = {mergeNew};
  importKeyBindings();
  // New rows go after the existing ones in the order of the file: `a` first, then `incoming` and
  // `b`.
  EXPECT_EQ(ids(storedRows()), (std::vector<QUuid>{a.id, incoming.id, b.id}));
  EXPECT_EQ(state->selection().selectedRowIDs(), (QSet<QUuid>{incoming.id, b.id}));
  EXPECT_EQ(state->editing().undoStack().undoText(), QStringLiteral("Import Key Bindings"));

  // The store now holds three rows, one of them the same `incoming` that the next file carries.
  // Replacing does not compare shortcuts, so that row raises no duplicate question.
  alerts.answers = {replaceAll};
  chosenFile = writeFile(QStringLiteral("only.json"), packageBytes({incoming}));
  importKeyBindings();
  EXPECT_EQ(alerts.shown.back().messageText, QStringLiteral("Import 1 key binding?"));
  EXPECT_EQ(ids(storedRows()), std::vector<QUuid>{incoming.id});
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{incoming.id});
  // A single undo has to bring back all three rows in their old order, not just the two that were
  // dropped.
  state->editing().undo();
  EXPECT_EQ(ids(storedRows()), (std::vector<QUuid>{a.id, incoming.id, b.id})) << "one step undoes the import";
}

TEST_F(PackageExchangeTest, BadImportFilesAreRefusedWithoutTouchingTheConfiguration) {
  startWith({makeRow({kA})});
  const QByteArray configBefore = configFileBytes();
  // `configFileBytes` returns nothing when the file cannot be read, and the later comparisons
  // would then pass without proving anything.
  ASSERT_FALSE(configBefore.isEmpty());
  const QByteArray package = packageBytes({makeRow({kK})});
  QByteArray damaged = package;
  // Puts a second string between the key and its colon, which breaks the JSON while leaving the
  // rest of the package intact.
  damaged.replace("\"keyBindings\"", "\"keyBindings\" \"stray\"");
  // Makes sure the replacement found its text; otherwise the damaged case would be importing a
  // good package.
  ASSERT_NE(damaged, package);
  AppConfiguration backupConfiguration;
  backupConfiguration.setBindings({makeRow({kK})});
  // Goes through the same encoder as a key bindings package, so the file is well formed and only
  // its kind is wrong. That is why it expects a message of its own.
  const QByteArray backup =
      KeyBindingPackageCodec::encode(BackupPackage::make(backupConfiguration, QDateTime::currentDateTimeUtc()));
  const QString unsupported = QStringLiteral("The selected file is not a supported Orvane key bindings or backup package.");
  const QString backupText =
      QStringLiteral("The selected file is a full Orvane backup. Use Restore Backup from the status menu instead.");

  // The first is cut off halfway, the second is broken inside, the third is 52,428,801 bytes long,
  // one more than 50 MiB. These three share one message.
  const std::vector<std::tuple<const char*, QByteArray, QString>> cases = {
      {"truncated", package.left(package.size() / 2), unsupported},
      {"damaged", damaged, unsupported},
      {"huge garbage", QByteArray(50 * 1024 * 1024 + 1, 'x'), unsupported},
      {"backup", backup, backupText},
  };
  for (const auto& [name, bytes, text] : cases) {
    SCOPED_TRACE(name);
    // The recorded alerts pile up over the loop, so they are emptied for each case to let the
    // count of one below hold.
    alerts.shown.clear();
    alerts.answers = {0};
    chosenFile = writeFile(QStringLiteral("bad.ovbindings"), bytes);
    importKeyBindings();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0], editor::KeyBindingsAlert::error(QStringLiteral("Import Failed"), text))
        << alerts.shown[0].messageText.toStdString() << " / " << alerts.shown[0].informativeText.toStdString();
    EXPECT_EQ(configFileBytes(), configBefore);
    // The file on disk and the rows in the window are checked separately, as either could change
    // without the other.
    EXPECT_EQ(state->mirror().flatKeysAndActionRows()->size(), 1u);
  }

  alerts.shown.clear();
  chosenFile = std::nullopt;  // the panel cancelled
  importKeyBindings();
  EXPECT_TRUE(alerts.shown.empty());
}

// ---- Export

TEST_F(PackageExchangeTest, ExportSuggestsANameByWhatIsExportedAndWritesAVersionOnePackage) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  startWith({a, b});
  // One row of two is selected, and it is also the only one handed to the export, which gives the
  // name with "Selected" in it.
  state->selection().setSelectedRowIDs({a.id});
  chosenFile = m_dir.path() + QStringLiteral("/out.ovbindings");
  state->editing().exportKeyBindings(state->selection().selectedRows());
  ASSERT_EQ(filePanels.size(), 1u);
  EXPECT_EQ(filePanels[0].kind, editor::KeyBindingsFilePanel::Kind::save);
  EXPECT_EQ(filePanels[0].suggestedName, QStringLiteral("Orvane Selected Key Bindings.ovbindings"));
  const auto payload = KeyBindingPackageCodec::decodePayloadFromFile(*chosenFile);
  // Has to stop the test on failure, because the next lines dereference the key bindings part of
  // the payload.
  ASSERT_TRUE(payload.isKeyBindings());
  EXPECT_EQ(payload.keyBindings()->version, 1);
  EXPECT_EQ(payload.keyBindings()->keyBindings, std::vector<FlatKeysAndActionRow>{a});

  chosenFile = std::nullopt;
  // The selection was not changed, yet the suggested name loses "Selected": it goes by the rows
  // passed in, not by what is selected in the list.
  state->editing().exportKeyBindings(*state->mirror().flatKeysAndActionRows());
  EXPECT_EQ(filePanels.back().suggestedName, QStringLiteral("Orvane Key Bindings.ovbindings"));
}

// A name typed without an extension is saved as a package file; a name with
// its own extension is kept.
TEST_F(PackageExchangeTest, ExportAddsThePackageExtensionToABareName) {
  const auto a = makeRow({kA});
  startWith({a});
  chosenFile = m_dir.path() + QStringLiteral("/mine");
  state->editing().exportKeyBindings(*state->mirror().flatKeysAndActionRows());
  // The bare name must not be left behind as a second file beside `mine.ovbindings`.
  EXPECT_FALSE(QFile::exists(*chosenFile));
  EXPECT_TRUE(KeyBindingPackageCodec::decodePayloadFromFile(*chosenFile + ".ovbindings").isKeyBindings());

  chosenFile = m_dir.path() + QStringLiteral("/mine.json");
  state->editing().exportKeyBindings(*state->mirror().flatKeysAndActionRows());
  EXPECT_TRUE(QFile::exists(*chosenFile));
  // Catches an extension being added on top of the typed one, which would give
  // `mine.json.ovbindings`.
  EXPECT_FALSE(QFile::exists(*chosenFile + ".ovbindings"));
}

TEST_F(PackageExchangeTest, ExportToAPlaceThatCannotBeWrittenSaysSo) {
  startWith({makeRow({kA})});
  // An ordinary file stands where the path needs a folder, so creating anything below it fails
  // whatever permissions the user running the tests has.
  const QString blocker = writeFile(QStringLiteral("not-a-folder"), "x");
  chosenFile = blocker + QStringLiteral("/out.ovbindings");
  alerts.answers = {0};
  state->editing().exportKeyBindings(*state->mirror().flatKeysAndActionRows());
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Export Failed"));
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The failed export must not have damaged the file that stood in its way.
  EXPECT_EQ(file.readAll(), QByteArray("x"));
}

// ---- Copy and paste

TEST_F(PackageExchangeTest, PasteOfACopiedDuplicateAsksAndSkipOrReplaceDecides) {
  const auto a = withDescription(makeRow({kA}), "old");
  startWith({a});
  state->selection().setSelectedRowIDs({a.id});
  state->editing().copySelectedKeyBindings();
  // A copy puts two forms on the clipboard, the package under its own type and a plain string.
  ASSERT_TRUE(pasteboard.data(KeyBindingPackage::pasteboardType));
  ASSERT_TRUE(pasteboard.string());

  // The first answer goes to the duplicate question, the second closes the summary.
  alerts.answers = {skip, 0};
  pasteKeyBindings();
  ASSERT_EQ(alerts.shown.size(), 2u);
  EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("A key binding with this shortcut already exists."));
  EXPECT_TRUE(alerts.shown[0].informativeText.startsWith(QStringLiteral("Conflict 1 of 1\n\nShortcut: ")));
  EXPECT_TRUE(alerts.shown[0].informativeText.contains(QStringLiteral("\nCopied: ")));
  EXPECT_TRUE(alerts.checkboxTitles.empty()) << "the last duplicate offers no apply-to-all";
  EXPECT_EQ(alerts.shown[1].messageText, QStringLiteral("No Key Bindings Pasted"));
  EXPECT_EQ(alerts.shown[1].informativeText, QStringLiteral("Skipped 1 duplicate key binding."));
  EXPECT_EQ(storedRows(), std::vector<FlatKeysAndActionRow>{a});

  // Replace writes the copy into the existing binding under its own id.
  auto copy = withDescription(a, "new");
  // The copy differs from the stored row only in its description, so the shortcut still collides
  // and the question comes up again.
  KeyBindingPackagePasteboard::writeKeyBindings({copy}, pasteboard);
  alerts.shown.clear();
  alerts.answers = {replace};
  pasteKeyBindings();
  ASSERT_EQ(storedRows().size(), 1u);
  EXPECT_EQ(storedRows()[0].id, a.id);
  EXPECT_EQ(storedRows()[0].action.actionDescription, QStringLiteral("new"));
  EXPECT_EQ(alerts.shown.size(), 1u) << "nothing skipped, no summary";
  EXPECT_EQ(state->editing().undoStack().undoText(), QStringLiteral("Paste Key Bindings"));
}

TEST_F(PackageExchangeTest, PasteSummaryReadsSingularCountsInTheSingular) {
  const auto a = makeRow({kA});
  startWith({a});
  auto dupA = a;
  // With a fresh id the row can only be recognised as a duplicate by its shortcut.
  dupA.id = QUuid::createUuid();
  KeyBindingPackagePasteboard::writeKeyBindings({dupA, makeRow({kK})}, pasteboard);
  alerts.answers = {skip, 0};
  pasteKeyBindings();
  ASSERT_EQ(alerts.shown.size(), 2u);
  EXPECT_EQ(alerts.shown[1].informativeText,
            QStringLiteral("Pasted 1 new key binding, replaced 0, and skipped 1 duplicate key binding."));
}

TEST_F(PackageExchangeTest, PasteSummaryCountsAndApplyToAllAnswersTheRest) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  startWith({a, b});
  auto dupA = a, dupB = b;
  dupA.id = QUuid::createUuid();
  dupB.id = QUuid::createUuid();
  const auto fresh1 = makeRow({kK}), fresh2 = makeRow({kD});
  // Duplicates and new rows alternate, so the remembered answer has to survive a new row in
  // between, and the new rows have to keep their order once the duplicates are gone.
  KeyBindingPackagePasteboard::writeKeyBindings({dupA, fresh1, dupB, fresh2}, pasteboard);

  alerts.answers = {skip, 0};
  // Ticks the box on the first question. `dupB` then takes the same answer, which leaves two
  // alerts in all: one question and the summary.
  alerts.checkboxes = {true};
  pasteKeyBindings();
  ASSERT_EQ(alerts.shown.size(), 2u) << "the second duplicate is skipped without a question";
  EXPECT_EQ(alerts.checkboxTitles, std::vector<QString>{"Apply to all duplicate key bindings"});
  EXPECT_EQ(alerts.shown[1].messageText, QStringLiteral("Paste Complete"));
  EXPECT_EQ(alerts.shown[1].informativeText,
            QStringLiteral("Pasted 2 new key bindings, replaced 0, and skipped 2 duplicate key bindings."));
  EXPECT_EQ(ids(storedRows()), (std::vector<QUuid>{a.id, b.id, fresh1.id, fresh2.id}));
  // Only rows that were really added end up selected; the existing partners of the skipped
  // duplicates do not.
  EXPECT_EQ(state->selection().selectedRowIDs(), (QSet<QUuid>{fresh1.id, fresh2.id}));
}

TEST_F(PackageExchangeTest, CancelWithApplyToAllCancelsTheWholeMerge) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  startWith({a, b});
  // The row in the middle is new and would be added by a merge that merely skipped the two
  // duplicates around it, so its absence below shows that the whole merge was dropped.
  KeyBindingPackagePasteboard::writeKeyBindings({a, makeRow({kK}), b}, pasteboard);
  alerts.answers = {cancelMerge};
  alerts.checkboxes = {true};
  pasteKeyBindings();
  EXPECT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(ids(storedRows()), (std::vector<QUuid>{a.id, b.id}));
  // A cancelled merge must not leave an empty step behind for the user to undo.
  EXPECT_EQ(state->editing().undoStack().count(), 0);
}

TEST_F(PackageExchangeTest, ForeignClipboardContentsAreRefusedAndChangeNothing) {
  const auto a = makeRow({kA});
  startWith({a});
  const QByteArray configBefore = configFileBytes();
  AppConfiguration backupConfiguration;
  backupConfiguration.setBindings({makeRow({kK})});
  // Each entry is a function, because the clipboard has to be filled just before its own paste.
  // They clear it first so that no format of the previous case remains, and they capture by
  // reference, so they must run within this test.
  const std::vector<std::pair<const char*, std::function<void()>>> contents = {
      {"plain text", [&] { pasteboard.clearContents(); pasteboard.setString(QStringLiteral("hello")); }},
      {"an image", [&] { pasteboard.clearContents(); pasteboard.setData(QStringLiteral("image/png"), "\x89PNG"); }},
      {"a backup",
       [&] {
         pasteboard.clearContents();
         pasteboard.setString(QString::fromUtf8(KeyBindingPackageCodec::encode(
             BackupPackage::make(backupConfiguration, QDateTime::currentDateTimeUtc()))));
       }},
  };
  for (const auto& [name, fill] : contents) {
    SCOPED_TRACE(name);
    fill();
    alerts.shown.clear();
    alerts.answers = {0};
    pasteKeyBindings();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Paste Failed"));
    EXPECT_EQ(storedRows(), std::vector<FlatKeysAndActionRow>{a});
    EXPECT_EQ(configFileBytes(), configBefore);
  }
}

// A capture that answers when the test says so.
class HeldClipboardCapture final : public platform::ClipboardCapture {
 public:
  // Keeps the callback instead of calling it, which holds the paste in its waiting state. There is
  // room for one callback only: a second request before the answer would overwrite the first.
  void capture(Bounds bounds, std::function<void(platform::ClipboardContents)> done) override {
    asked.push_back(bounds);
    pending = std::move(done);
  }
  void answer(const QByteArray& text) {
    platform::ClipboardContents contents;
    contents.formats.insert(QStringLiteral("text/plain"), text);
    // Empties `pending` before the callback runs, so a new request made from inside it is not
    // wiped afterwards. Calling this with nothing pending throws std::bad_function_call.
    std::exchange(pending, nullptr)(contents);
  }
  // One entry for each request, so its size tells how often the clipboard was really asked.
  std::vector<Bounds> asked;
  std::function<void(platform::ClipboardContents)> pending;
};

// The clipboard is asked when the user pastes, with the capture's bounds, once
// however often the paste is repeated while it has not answered; a binding
// longer than the sequence limit is refused by name.
TEST_F(PackageExchangeTest, PasteAsksTheClipboardOnceAndRefusesOverlongSequences) {
  HeldClipboardCapture held;
  clipboardCapture = &held;
  const auto a = makeRow({kA});
  startWith({a});

  state->editing().pasteKeyBindings();
  // The first request is still unanswered, so this paste must not lead to a second one.
  state->editing().pasteKeyBindings();
  ASSERT_EQ(held.asked.size(), 1u);
  EXPECT_EQ(held.asked[0].time, std::chrono::milliseconds(1000));
  // 64 MiB, that is 67,108,864 bytes.
  EXPECT_EQ(held.asked[0].bytes, 64 * 1024 * 1024);
  EXPECT_EQ(held.asked[0].formats, (QStringList{"name.tirl.Orvane.key-bindings", "text/plain"}));
  EXPECT_TRUE(state->editing().isReadingPackage());
  EXPECT_TRUE(alerts.shown.empty());

  auto overlong = makeRow({kK});
  // 30,000 keys against a limit of 100: the package decodes, but the binding in it is refused.
  overlong.keys.assign(30000, kK);
  alerts.answers = {0};
  // The bytes arrive as plain text, not under the package type, so the text itself must be
  // recognised as a package.
  held.answer(packageBytes({overlong}));
  finishPackageReading();
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0], editor::KeyBindingsAlert::error(QStringLiteral("Paste Failed"),
                                                             QStringLiteral("A key sequence can have at most 100 keys.")));
  EXPECT_EQ(storedRows(), std::vector<FlatKeysAndActionRow>{a});

  const auto b = makeRow({kB});
  // A refused paste must end the reading state; if it did not, this request would be swallowed
  // like the repeated one above.
  state->editing().pasteKeyBindings();
  ASSERT_EQ(held.asked.size(), 2u);
  held.answer(packageBytes({b}));
  finishPackageReading();
  EXPECT_EQ(ids(storedRows()), (std::vector<QUuid>{a.id, b.id}));
}

}  // namespace

// ---- Merges worked out away from the main thread

// The filter typed while a duplicate question is up (the merge waits for its
// answer on the reader thread) applies to the merged rows, and the rows
// swapped in are found by id afterwards.
TEST_F(PackageExchangeTest, AFilterTypedWhileTheMergeWaitsAppliesToTheMergedRows) {
  const auto a = makeRow({kA});
  startWith({a});
  auto dupA = a;
  dupA.id = QUuid::createUuid();
  const auto fresh = makeRow({kK});
  KeyBindingPackagePasteboard::writeKeyBindings({dupA, fresh}, pasteboard);
  alerts.answers = {skip, 0};
  alerts.whileShown = [&] {
    // The callback also runs for later alerts. The count restricts it to the first one, the
    // duplicate question, so the summary does not set the filter again.
    if (alerts.shown.size() == 1) state->view().setSearchText(QStringLiteral("key:k"));
  };
  pasteKeyBindings();
  EXPECT_EQ(ids(storedRows()), (std::vector<QUuid>{a.id, fresh.id}));
  ASSERT_TRUE(state->mirror().derivations().filteredRows);
  // Both rows are stored but only the new one matches the filter, which was typed before that row
  // was in the list.
  EXPECT_EQ(ids(*state->mirror().derivations().filteredRows), std::vector<QUuid>{fresh.id});

  state->view().setSearchText(QString());
  EXPECT_EQ(state->mirror().derivations().filteredRows->size(), 2u);
  // Adds an undo step of its own on top of the paste, so two undos are needed: the first takes
  // back this edit, the second the paste.
  state->editing().updateRow(fresh.id, QStringLiteral("Edit"), [](FlatKeysAndActionRow row) {
    row.enabled = false;
    return row;
  });
  EXPECT_FALSE(storedRows()[1].enabled);
  state->editing().undo();
  state->editing().undo();
  EXPECT_EQ(ids(storedRows()), std::vector<QUuid>{a.id}) << "the paste is one undo step";
}

// A window closed while its merge waits for a duplicate question does not
// wait for an answer that never comes.
TEST_F(PackageExchangeTest, ClosingTheWindowWhileAMergeWaitsForAnAnswerEndsTheMerge) {
  const auto a = makeRow({kA});
  startWith({a});
  auto dupA = a;
  dupA.id = QUuid::createUuid();
  // The duplicate makes the merge stop for a second question after Merge New, and the other row
  // shows whether anything was merged all the same.
  chosenFile = writeFile(QStringLiteral("dup.ovbindings"), packageBytes({dupA, makeRow({kK})}));
  alerts.answers = {mergeNew};
  // Calls the editor directly and not the fixture's helper, so that control returns here while the
  // import is still going on.
  state->editing().importKeyBindings();
  // Bounds the loop below, so an import that never asks fails at the assertion after a minute
  // instead of hanging the run.
  QDeadlineTimer deadline(std::chrono::seconds(60));
  while (alerts.shown.empty() && !deadline.hasExpired()) QCoreApplication::processEvents();
  ASSERT_EQ(alerts.shown.size(), 1u) << "Merge New was asked";
  state.reset();  // returns: the merge gives up instead of waiting for the duplicate's answer
  // Lets events that were queued before the window went away be delivered, so a late result would
  // show in the stored rows.
  QCoreApplication::processEvents();
  EXPECT_EQ(ids(storedRows()), std::vector<QUuid>{a.id});
}
