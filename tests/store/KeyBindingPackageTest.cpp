/*
 * Checks how key-binding rows and whole configurations become JSON packages, how they are read
 * back from bytes, a pasteboard or a file, and how imported rows merge into existing ones. The
 * helpers build sample data, which is stamped from a manual clock, encoded, in some tests altered
 * one member at a time, and decoded again, so that a refusal can be traced to that change.
 * Pasteboard tests use a simulated pasteboard that records the calls made on it. Merge tests
 * answer each question about a duplicate through a callback and then look at the rows, ids and
 * counts in the result. The expected date texts match one export time constant, so the two have to
 * change together.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "common/AtomicFile.h"

#include "common/Clock.h"
#include "common/ConfigurationRules.h"
#include "common/JSONWriter.h"
#include "platform/sim/SimPasteboard.h"
#include "store/KeyBindingPackage.h"
#include "store/PackageMerge.h"
#include "store/PackagePasteboard.h"

namespace {

// 2025-05-01T09:30:00Z
constexpr double kExportTime = 1746091800.0;

// Two rows that rely on the default scope and leader and have equal keys are duplicates for the
// merge tests, even if their app paths differ. The id is left to the row type, and the merge tests
// depend on separately built rows having different ids.
FlatKeysAndActionRow makeRow(std::vector<int> keys, const QString& appPath,
                             ApplicationScope scope = ApplicationScope::allBut(),
                             LeaderKey leader = LeaderKey::hold(49, true)) {
  FlatKeysAndActionRow row;
  row.keys = std::move(keys);
  row.action = Action(Action::Kind(Action::Kind::OpenApp{appPath, false, std::nullopt, std::nullopt}),
                      QStringLiteral("Open ") + appPath);
  row.applicationScope = std::move(scope);
  row.leaderKey = leader;
  return row;
}

// The first row takes the defaults and the second has two keys, an only-scope and a tap leader, so
// both kinds of scope and leader go through encoding. Checks further down repeat the row count 2
// as a literal.
std::vector<FlatKeysAndActionRow> sampleRows() {
  return {makeRow({0}, QStringLiteral("/usr/share/applications/a.desktop")),
          makeRow({3, 8}, QStringLiteral("/usr/share/applications/b.desktop"),
                  ApplicationScope::only({QStringLiteral("/usr/share/applications/term.desktop")}),
                  LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command)))};
}

// The disabled application gives a backup something to preserve besides its bindings.
AppConfiguration sampleConfiguration() {
  AppConfiguration configuration;
  configuration.setBindings(sampleRows());
  configuration.disabledApplications = {QStringLiteral("/usr/share/applications/game.desktop")};
  return configuration;
}

// Gets the error kind by letting the decoder throw and catching it. An exception of another type
// is not caught here and fails the calling test.
KeyBindingPackageError::Kind errorOf(const QByteArray& bytes, const common::Clock& clock) {
  try {
    (void)KeyBindingPackageCodec::decodePayload(bytes, clock);
  } catch (const KeyBindingPackageError& e) {
    return e.kind();
  }
  // ADD_FAILURE does not stop the function, so a value still has to be returned. The kind chosen
  // is one that no caller of this helper expects, so the caller's comparison fails as well.
  ADD_FAILURE() << "decoded: " << bytes.left(200).constData();
  return KeyBindingPackageError::Kind::pasteboardDoesNotContainKeyBindings;
}

// Parses the JSON, sets one top-level member and writes it again. Insert replaces an existing
// value, so the other members keep theirs, and two nested calls change two members. The input must
// be a JSON object, because anything else parses to an empty one.
QByteArray withMember(const QByteArray& json, const QString& key, const QJsonValue& value) {
  QJsonObject o = QJsonDocument::fromJson(json).object();
  o.insert(key, value);
  return common::writeJSON(o);
}

}  // namespace

TEST(PackageMetadata, VersionText) {
  EXPECT_EQ(PackageMetadata::appVersion(QStringLiteral("2.3"), QStringLiteral("45")), QStringLiteral("2.3 (45)"));
  EXPECT_EQ(PackageMetadata::appVersion(QStringLiteral("2.3"), std::nullopt), QStringLiteral("2.3"));
  EXPECT_EQ(PackageMetadata::appVersion(std::nullopt, QStringLiteral("45")), QStringLiteral("build 45"));
  EXPECT_EQ(PackageMetadata::appVersion(std::nullopt, std::nullopt), QStringLiteral("unknown"));
  // The call without arguments has no fixed text to compare with, so it is only required to give
  // something.
  EXPECT_FALSE(PackageMetadata::appVersion().isEmpty());
}

TEST(KeyBindingPackage, WritesSortedKeysAndInternetDatesAndReadsBack) {
  common::ManualClock clock(kExportTime + 0.75);  // fractions are not written
  const KeyBindingPackage package = KeyBindingPackage::make(sampleRows(), clock.nowDateTime());
  const QByteArray bytes = KeyBindingPackageCodec::encode(package);

  const QList<QByteArray> keys = {"\"appVersion\"", "\"exportedAt\"", "\"format\"", "\"keyBindings\"", "\"version\""};
  // Compares positions in the raw bytes, because a parsed QJsonObject sorts its keys itself and
  // would hide the order in which they were written. With five keys, i runs from 1 to 4 and each
  // key must start before its successor.
  for (int i = 1; i < keys.size(); ++i) EXPECT_LT(bytes.indexOf(keys[i - 1]), bytes.indexOf(keys[i])) << keys[i].constData();
  const QJsonObject root = QJsonDocument::fromJson(bytes).object();
  EXPECT_EQ(root.value("exportedAt").toString(), QStringLiteral("2025-05-01T09:30:00Z"));
  EXPECT_EQ(root.value("format").toString(), QStringLiteral("name.tirl.Orvane.key-bindings"));
  EXPECT_EQ(root.value("version").toInt(), 1);
  EXPECT_EQ(root.value("keyBindings").toArray().size(), 2);

  const KeyBindingImportPayload payload = KeyBindingPackageCodec::decodePayload(bytes, clock);
  // ASSERT ends the test on the wrong kind of payload, before the next line dereferences
  // keyBindings().
  ASSERT_TRUE(payload.isKeyBindings());
  // The clock stood at 09:30:00.75 but the text says 09:30:00, and still the decoded package must
  // equal the one that was encoded. The fraction therefore must not count in the package made from
  // the clock either, or this comparison would fail.
  EXPECT_EQ(*payload.keyBindings(), package);
}

TEST(KeyBindingPackage, BackupPackageRoundTrips) {
  common::ManualClock clock(kExportTime);
  const BackupPackage package = BackupPackage::make(sampleConfiguration(), clock.nowDateTime());
  const QByteArray bytes = KeyBindingPackageCodec::encode(package);
  // The top-level keys come in this order (the configuration's own keys sit between).
  QJsonObject root = QJsonDocument::fromJson(bytes).object();
  // QJsonObject returns its keys sorted, so this line proves which keys are present. Their order
  // is checked on the bytes below.
  EXPECT_EQ(root.keys(), (QStringList{"appVersion", "configuration", "exportedAt", "format", "version"}));
  EXPECT_LT(bytes.indexOf("\"appVersion\""), bytes.indexOf("\"configuration\""));
  // Searches from the end because these two members follow the nested configuration, so a member
  // of the same name inside it would not be picked up by mistake.
  EXPECT_LT(bytes.lastIndexOf("\"exportedAt\""), bytes.lastIndexOf("\"format\""));

  const KeyBindingImportPayload payload = KeyBindingPackageCodec::decodePayload(bytes, clock);
  ASSERT_TRUE(payload.isBackup());
  EXPECT_EQ(payload.backup()->format, QStringLiteral("name.tirl.Orvane.backup"));
  EXPECT_EQ(payload.backup()->configuration.bindings(), package.configuration.bindings());
  EXPECT_EQ(payload.backup()->configuration.disabledApplications, package.configuration.disabledApplications);
}

TEST(KeyBindingPackage, ReaderRecognisesEachFormInOrder) {
  common::ManualClock clock(kExportTime);
  // The two clocks are an hour apart to show where a date comes from. Packages are encoded with
  // the first and decoded with the second, so a date equal to the first came from the bytes and a
  // date equal to the second was stamped during reading.
  common::ManualClock later(kExportTime + 3600);
  const QByteArray keyBindings = KeyBindingPackageCodec::encode(KeyBindingPackage::make(sampleRows(), clock.nowDateTime()));
  const QByteArray backup =
      KeyBindingPackageCodec::encode(BackupPackage::make(sampleConfiguration(), clock.nowDateTime()));

  // A newer format version is still read.
  const auto v2 = KeyBindingPackageCodec::decodePayload(withMember(keyBindings, "version", 2), later);
  ASSERT_TRUE(v2.isKeyBindings());
  // The payload reports the version found in the bytes, 2, and not the 1 that make writes.
  EXPECT_EQ(v2.keyBindings()->version, 2);
  EXPECT_EQ(v2.keyBindings()->keyBindings.size(), 2u);
  EXPECT_EQ(v2.keyBindings()->exportedAt, clock.nowDateTime());  // as written, not re-stamped

  // An empty array: a key-bindings package stamped now.
  const auto empty = KeyBindingPackageCodec::decodePayload("[]", later);
  ASSERT_TRUE(empty.isKeyBindings());
  EXPECT_TRUE(empty.keyBindings()->keyBindings.empty());
  EXPECT_EQ(empty.keyBindings()->version, 1);
  // A bare array has no envelope, so the reader has to supply format, version and date itself.
  EXPECT_EQ(empty.keyBindings()->format, KeyBindingPackage::formatIdentifier);
  EXPECT_EQ(empty.keyBindings()->exportedAt, later.nowDateTime());

  // The configuration file itself: a backup wrapping it.
  const AppConfiguration configuration = sampleConfiguration();
  const auto wrapped = KeyBindingPackageCodec::decodePayload(configuration.encode(), later);
  ASSERT_TRUE(wrapped.isBackup());
  EXPECT_EQ(wrapped.backup()->configuration.bindings(), configuration.bindings());
  // The wrapper is made while reading, so it takes its date from the second clock and has version
  // 1, just as the empty array does.
  EXPECT_EQ(wrapped.backup()->exportedAt, later.nowDateTime());
  EXPECT_EQ(wrapped.backup()->version, 1);

  // Only "bindings": null gives an empty configuration.
  const auto nullBindings = KeyBindingPackageCodec::decodePayload("{\"bindings\": null}", later);
  // The presence of the key is enough for the object to be taken as a configuration. The object {}
  // without it is refused in the next test.
  ASSERT_TRUE(nullBindings.isBackup());
  EXPECT_TRUE(nullBindings.backup()->configuration.bindings().empty());

  // A timezone offset is an internet date-time too.
  const auto offset = KeyBindingPackageCodec::decodePayload(
      withMember(keyBindings, "exportedAt", QStringLiteral("2025-05-01T11:30:00+02:00")), later);
  ASSERT_TRUE(offset.isKeyBindings());
  // 11:30 at two hours ahead of UTC is 09:30 UTC, the moment the first clock shows, so the dates
  // must be equal although their texts differ.
  EXPECT_EQ(offset.keyBindings()->exportedAt, clock.nowDateTime());

  // A backup is recognised by its own format only.
  ASSERT_TRUE(KeyBindingPackageCodec::decodePayload(backup, later).isBackup());
}

TEST(KeyBindingPackage, UnusableInputsAreRefusedWithOneError) {
  common::ManualClock clock(kExportTime);
  const QByteArray keyBindings = KeyBindingPackageCodec::encode(KeyBindingPackage::make(sampleRows(), clock.nowDateTime()));
  const QByteArray backup =
      KeyBindingPackageCodec::encode(BackupPackage::make(sampleConfiguration(), clock.nowDateTime()));

  QByteArray randomBytes(4096, '\0');
  // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
  QRandomGenerator generator(42);
  for (char& c : randomBytes) c = static_cast<char>(generator.bounded(256));
  // The brackets bring the input to kMaximumInputSize + 2 bytes. Spaces inside an array are valid
  // JSON and a short empty array is accepted, so it is the size alone that makes this input
  // unusable.
  QByteArray huge = "[";
  huge += QByteArray(KeyBindingPackageCodec::kMaximumInputSize, ' ');
  huge += "]";

  // The name is printed on failure, since one assertion serves the whole table.
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // The first two cases swap the identifiers, so each body sits under the format of the other
  // package and must not be accepted by its shape. In the case with version 3 the number is not
  // the reason for the refusal, since version 2 is read in the test above; the unknown action kind
  // is.
  const Case cases[] = {
      {"key-bindings package carrying the backup identifier", withMember(keyBindings, "format", BackupPackage::formatIdentifier)},
      {"backup package carrying the key-bindings identifier", withMember(backup, "format", KeyBindingPackage::formatIdentifier)},
      {"fractional seconds", withMember(keyBindings, "exportedAt", QStringLiteral("2025-05-01T09:30:00.500Z"))},
      {"date without zone", withMember(keyBindings, "exportedAt", QStringLiteral("2025-05-01T09:30:00"))},
      {"version not an integer", withMember(keyBindings, "version", 1.5)},
      {"newer package with an action kind this version does not know",
       withMember(withMember(keyBindings, "version", 3), "keyBindings",
                  QJsonArray{QJsonObject{{"keys", QJsonArray{1}}, {"action", QJsonObject{{"teleport", QJsonObject{}}}}}})},
      {"empty file", QByteArray()},
      {"random bytes", randomBytes},
      {"over the size cap", huge},
      {"empty object", "{}"},
      {"array of non-rows", "[1, 2]"},
      {"plain text", "hello"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf(c.bytes, clock), KeyBindingPackageError::Kind::unsupportedFormat) << c.name;
  }

  // The messages are compared in full, so a change of wording has to be made here too.
  EXPECT_EQ(KeyBindingPackageError(KeyBindingPackageError::Kind::unsupportedFormat).description(),
            QStringLiteral("The selected file is not a supported Orvane key bindings or backup package."));
  EXPECT_EQ(KeyBindingPackageError(KeyBindingPackageError::Kind::pasteboardDoesNotContainKeyBindings).description(),
            QStringLiteral("The clipboard does not contain Orvane key bindings."));
  EXPECT_EQ(KeyBindingPackageError(KeyBindingPackageError::Kind::unsupportedPasteboardFormat).description(),
            QStringLiteral("The clipboard content is not a supported Orvane key bindings or backup package."));
}

// A binding longer than the shared sequence limit is refused in every form a
// package is read in, with the error that names the limit; one at the limit
// is read.
TEST(KeyBindingPackage, SequencesOverTheLimitAreRefusedByName) {
  common::ManualClock clock(kExportTime);
  const int limit = common::configurationRules::kMaxSequenceLength;
  // Tries the longest accepted length, the shortest refused one and one far beyond. With the limit
  // of 100 named in the description below, these are 100, 101 and 30000.
  for (const int length : {limit, limit + 1, 30000}) {
    std::vector<int> keys;
    // The remainder keeps each key code between 0 and 39 however long the sequence gets, so that
    // the length is what differs between the rounds.
    for (int i = 0; i < length; ++i) keys.push_back(i % 40);
    std::vector<FlatKeysAndActionRow> rows = sampleRows();
    // The long row comes after two acceptable ones, which shows that a single row over the limit
    // refuses the whole input. Being last, it is also the row that back() returns below.
    rows.push_back(makeRow(keys, QStringLiteral("/long")));
    const QByteArray package = KeyBindingPackageCodec::encode(KeyBindingPackage::make(rows, clock.nowDateTime()));
    // Takes the row array out of the encoded package and writes it without the envelope, so both
    // forms carry the same rows.
    const QByteArray bareRows = common::writeJSON(QJsonDocument::fromJson(package).object()[QStringLiteral("keyBindings")].toArray());
    for (const auto& [form, bytes] : {std::pair{"package", package}, std::pair{"bare rows", bareRows}}) {
      if (length <= limit) {
        EXPECT_EQ(KeyBindingPackageCodec::decodePayload(bytes, clock).keyBindings()->keyBindings.back().keys, keys) << form;
      } else {
        EXPECT_EQ(errorOf(bytes, clock), KeyBindingPackageError::Kind::sequenceTooLong) << form << " " << length;
      }
    }
    // A backup stores trees, which nest two levels per key: only lengths that
    // JSON readers still take get as far as the limit.
    if (length > limit + 1) continue;
    // Reached with 100 and 101 keys, which nest about 200 and 202 levels deep. With 30000 keys it
    // would be about 60000.
    AppConfiguration configuration;
    configuration.setBindings(rows);
    const QByteArray backup = KeyBindingPackageCodec::encode(BackupPackage::make(configuration, clock.nowDateTime()));
    if (length <= limit) {
      EXPECT_TRUE(KeyBindingPackageCodec::decodePayload(backup, clock).isBackup());
    } else {
      EXPECT_EQ(errorOf(backup, clock), KeyBindingPackageError::Kind::sequenceTooLong);
    }
  }
  EXPECT_EQ(KeyBindingPackageError(KeyBindingPackageError::Kind::sequenceTooLong).description(),
            QStringLiteral("A key sequence can have at most 100 keys."));

  // From the pasteboard, as plain text too.
  std::vector<int> keys(limit + 1, 4);
  platform::sim::SimPasteboard pasteboard;
  // Only text is set and no data under the package type, so reading has to take the text path. The
  // limit error must come through unchanged and not turn into unsupportedPasteboardFormat, which
  // text that is not JSON gives.
  pasteboard.setString(QString::fromUtf8(
      KeyBindingPackageCodec::encode(KeyBindingPackage::make({makeRow(keys, QStringLiteral("/long"))}, clock.nowDateTime()))));
  try {
    (void)KeyBindingPackagePasteboard::readKeyBindings(pasteboard, clock);
    ADD_FAILURE() << "read " << keys.size() << " keys";
  } catch (const KeyBindingPackageError& error) {
    EXPECT_EQ(error.kind(), KeyBindingPackageError::Kind::sequenceTooLong);
  }
}

// ---- Pasteboard

TEST(KeyBindingPackagePasteboard, WritesThePackageUnderBothTypes) {
  common::ManualClock clock(kExportTime);
  platform::sim::SimPasteboard pasteboard;
  // Leaves older content on the pasteboard, which the write has to clear. This call is also the
  // first entry in the log checked below.
  pasteboard.setString(QStringLiteral("old"));
  KeyBindingPackagePasteboard::writeKeyBindings({}, pasteboard, clock);

  // After the setup call the writer clears once and then sets the data and the text. Clearing has
  // to come first, because a later clear would remove what had just been written.
  EXPECT_EQ(pasteboard.calls(), (QStringList{"string", "clear", "data:name.tirl.Orvane.key-bindings", "string"}));
  const QByteArray data = *pasteboard.data(KeyBindingPackage::pasteboardType);
  // The text is the same JSON as the data, so a program that reads plain text gets the complete
  // package.
  EXPECT_EQ(pasteboard.string(), QString::fromUtf8(data));
  const QJsonObject root = QJsonDocument::fromJson(data).object();
  // An empty list is written as a full package with an empty array and a date; it is not skipped.
  EXPECT_EQ(root.value("keyBindings").toArray().size(), 0);
  EXPECT_EQ(root.value("exportedAt").toString(), QStringLiteral("2025-05-01T09:30:00Z"));

  // Rows come back in order.
  KeyBindingPackagePasteboard::writeKeyBindings(sampleRows(), pasteboard, clock);
  EXPECT_EQ(KeyBindingPackagePasteboard::readKeyBindings(pasteboard, clock).keyBindings.size(), 2u);
}

TEST(KeyBindingPackagePasteboard, FailedEncodingLeavesThePasteboardAlone) {
  platform::sim::SimPasteboard pasteboard;
  pasteboard.setString(QStringLiteral("keep me"));
  FlatKeysAndActionRow broken = makeRow({1}, QStringLiteral("/x"));
  // JSON has no way to write NaN, so a row with this delay cannot be encoded.
  broken.action.kind = Action::Kind::StopKeySequenceAfterDelay{std::numeric_limits<double>::quiet_NaN()};
  // Encoding has to succeed before the pasteboard is touched. If the writer cleared first, this
  // exception would leave the user with neither the old content nor the new.
  EXPECT_THROW(KeyBindingPackagePasteboard::writeKeyBindings({broken}, pasteboard), EncodingError);
  EXPECT_EQ(pasteboard.string(), QStringLiteral("keep me"));
  // A count of 0 rules out that the pasteboard was cleared and then filled again with the old
  // text.
  EXPECT_EQ(pasteboard.clearCount(), 0);
}

TEST(KeyBindingPackagePasteboard, ReadingFollowsTypeThenTextAndReportsWhy) {
  common::ManualClock clock(kExportTime);
  const QByteArray keyBindings = KeyBindingPackageCodec::encode(KeyBindingPackage::make(sampleRows(), clock.nowDateTime()));
  const QByteArray backup =
      KeyBindingPackageCodec::encode(BackupPackage::make(sampleConfiguration(), clock.nowDateTime()));
  QJsonArray bareRows;
  for (const auto& row : sampleRows()) bareRows.append(row.toJSON());

  using Kind = KeyBindingPackageError::Kind;
  // An empty data or text member means that the pasteboard is not given that type at all, which
  // differs from giving it empty content.
  struct Case {
    const char* name;
    std::optional<QByteArray> data;
    std::optional<QString> text;
    std::optional<Kind> error;  // nothing: reading succeeds
  };
  // Data is looked at before text. A backup in the data is readable but is not a key-bindings
  // package, so reading goes on to the text, and a package there is still found. Data that cannot
  // be read, such as a lone brace, ends the search with an error even though good text lies beside
  // it.
  const Case cases[] = {
      {"package data", keyBindings, std::nullopt, std::nullopt},
      {"package as text", std::nullopt, QString::fromUtf8(keyBindings), std::nullopt},
      {"bare rows as text", std::nullopt, QString::fromUtf8(common::writeJSON(bareRows)), std::nullopt},
      {"backup as data", backup, std::nullopt, Kind::pasteboardDoesNotContainKeyBindings},
      {"backup as text", std::nullopt, QString::fromUtf8(backup), Kind::pasteboardDoesNotContainKeyBindings},
      {"backup data, package text", backup, QString::fromUtf8(keyBindings), std::nullopt},
      {"text that is not JSON", std::nullopt, QStringLiteral("hello"), Kind::unsupportedPasteboardFormat},
      {"bad data beside a good text", QByteArray("{"), QString::fromUtf8(keyBindings), Kind::unsupportedPasteboardFormat},
      {"nothing", std::nullopt, std::nullopt, Kind::pasteboardDoesNotContainKeyBindings},
  };
  for (const Case& c : cases) {
    // Each case gets a new pasteboard, so content left by one case cannot satisfy the next.
    platform::sim::SimPasteboard pasteboard;
    if (c.data) pasteboard.setData(KeyBindingPackage::pasteboardType, *c.data);
    if (c.text) pasteboard.setString(*c.text);
    std::optional<Kind> error;
    try {
      const KeyBindingPackage package = KeyBindingPackagePasteboard::readKeyBindings(pasteboard, clock);
      EXPECT_EQ(package.keyBindings.size(), 2u) << c.name;
    } catch (const KeyBindingPackageError& e) {
      error = e.kind();
    }
    // The variable stays empty when reading succeeds, so this one comparison catches both an
    // unexpected error and a missing one.
    EXPECT_EQ(error, c.error) << c.name;
    // The yes-or-no check must agree with a real read, so it cannot simply look for the type. With
    // bad data beside a good text the type is present and the answer is still no.
    EXPECT_EQ(KeyBindingPackagePasteboard::containsKeyBindings(pasteboard), !c.error.has_value()) << c.name;
  }
}

TEST(KeyBindingPackagePasteboard, BareRowsAreStampedWithTheCurrentDate) {
  // Stands 100 seconds after the usual export time, at 09:31:40, so a date fixed to that constant
  // would not pass.
  common::ManualClock clock(kExportTime + 100);
  platform::sim::SimPasteboard pasteboard;
  pasteboard.setString(QStringLiteral("[]"));
  const KeyBindingPackage package = KeyBindingPackagePasteboard::readKeyBindings(pasteboard, clock);
  EXPECT_EQ(package.exportedAt, clock.nowDateTime());
  EXPECT_EQ(package.version, 1);
}

// ---- Merge

namespace {

using Decision = KeyBindingPackageDuplicateDecision;

// Answers with the given decisions in order and records each context.
struct ScriptedDecisions {
  // An empty optional stands for a question that got no decision, which the merge has to treat
  // like a cancel.
  std::vector<std::optional<Decision>> answers;
  std::vector<KeyBindingPackageDuplicateContext> asked;
  // The returned function holds a pointer to this object and writes into it, so the object must
  // stay alive and in place until the merge is over.
  KeyBindingPackageMergeResult::DecisionCallback callback() {
    return [this](const KeyBindingPackageDuplicateContext& context) -> std::optional<Decision> {
      // The context is stored first, so the size less one is the index of the current question. On
      // the second call the size is 2 and answers[1] is returned.
      asked.push_back(context);
      if (asked.size() > answers.size()) {
        ADD_FAILURE() << "asked more often than expected";
        // Cancelling ends the merge after the failure is noted and avoids reading past the end of
        // the answers.
        return Decision::cancel;
      }
      return answers[asked.size() - 1];
    };
  }
};

}  // namespace

TEST(KeyBindingPackageMerge, ImportingTwiceAndSkippingAllChangesNothing) {
  const auto current = sampleRows();
  std::vector<FlatKeysAndActionRow> imported = sampleRows();
  EXPECT_EQ(KeyBindingPackageMergeResult::duplicateCount(current, imported), 2);

  ScriptedDecisions decisions{{Decision::skip, Decision::skip}, {}};
  const auto result = KeyBindingPackageMergeResult::merging(current, imported, decisions.callback());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->rows, current);
  EXPECT_EQ(result->appendedCount, 0);
  EXPECT_EQ(result->skippedCount, 2);
  // The selection covers rows that were added or replaced, so skipping each import leaves it
  // empty.
  EXPECT_TRUE(result->selectedIDs.isEmpty());
  ASSERT_EQ(decisions.asked.size(), 2u);
  EXPECT_EQ(decisions.asked[1].existingRow, current[1]);
  EXPECT_EQ(decisions.asked[1].importedRow, imported[1]);
  // duplicateIndex counts from 1, so the second question, asked[1], reports itself as 2 of 2.
  EXPECT_EQ(decisions.asked[1].duplicateIndex, 2);
  EXPECT_EQ(decisions.asked[1].duplicateCount, 2);
}

TEST(KeyBindingPackageMerge, DuplicatesAmongImportedRowsMeetEachOther) {
  FlatKeysAndActionRow first = makeRow({5}, QStringLiteral("/a"));
  FlatKeysAndActionRow second = makeRow({5}, QStringLiteral("/b"));
  // The second row differs from the first in its action and its enabled state, so the result can
  // show which parts a replacement takes over and which it keeps.
  second.enabled = false;
  const std::vector<FlatKeysAndActionRow> current = {makeRow({6}, QStringLiteral("/c"))};

  // No current row has the keys {5}, yet the count is 1, because the second imported row is
  // compared with the first as if that one had already been added.
  EXPECT_EQ(KeyBindingPackageMergeResult::duplicateCount(current, {first, second}), 1);
  ScriptedDecisions decisions{{Decision::replace}, {}};
  const auto result = KeyBindingPackageMergeResult::merging(current, {first, second}, decisions.callback());
  ASSERT_TRUE(result);
  ASSERT_EQ(decisions.asked.size(), 1u);
  EXPECT_EQ(decisions.asked[0].existingRow, first);
  EXPECT_EQ(decisions.asked[0].duplicateIndex, 1);
  EXPECT_EQ(decisions.asked[0].duplicateCount, 1);

  // The second row sits in the first one's place under the first one's identity.
  ASSERT_EQ(result->rows.size(), 2u);
  EXPECT_EQ(result->rows[1].id, first.id);
  EXPECT_FALSE(result->rows[1].enabled);
  EXPECT_EQ(result->rows[1].action.kind, second.action.kind);
  // The first row still counts as appended although its content is then replaced, so two imported
  // rows give one of each count and just one new row.
  EXPECT_EQ(result->appendedCount, 1);
  EXPECT_EQ(result->replacedCount, 1);
  // A replacement keeps the id of the row it replaces, so both steps select the same single id.
  EXPECT_EQ(result->selectedIDs, (QSet<QUuid>{first.id}));
}

TEST(KeyBindingPackageMerge, IdentitiesStayUniqueAndScopesSeparateRows) {
  const FlatKeysAndActionRow existing = makeRow({1, 2}, QStringLiteral("/a"));
  FlatKeysAndActionRow sameId = makeRow({9}, QStringLiteral("/b"));
  // The ids are equal but the keys are not. This is no duplicate to ask about, but the imported
  // row cannot keep its id.
  sameId.id = existing.id;
  // This row and the next have the same keys as the existing one. One differs in scope and the
  // other in leader, which shows that keys, scope and leader must match together to make a
  // duplicate.
  const FlatKeysAndActionRow onlyIn = makeRow({1, 2}, QStringLiteral("/c"), ApplicationScope::only({"/Applications/Safari.app"}));
  const FlatKeysAndActionRow otherLeader =
      makeRow({1, 2}, QStringLiteral("/d"), ApplicationScope::allBut(), LeaderKey::hold(49, false));

  const auto result = KeyBindingPackageMergeResult::merging({existing}, {sameId, onlyIn, otherLeader},
                                                            [](const auto&) -> std::optional<Decision> {
                                                              ADD_FAILURE() << "no duplicate expected";
                                                              return Decision::cancel;
                                                            });
  ASSERT_TRUE(result);
  ASSERT_EQ(result->rows.size(), 4u);
  EXPECT_EQ(result->appendedCount, 3);
  EXPECT_NE(result->rows[1].id, existing.id);  // fresh identity for the clash
  EXPECT_EQ(result->rows[1].keys, sameId.keys);
  EXPECT_EQ(result->rows[2].id, onlyIn.id);  // no clash: identity kept
  // A set drops repeated values, so a size of 4 proves that the four ids are different.
  QSet<QUuid> ids;
  for (const auto& row : result->rows) ids.insert(row.id);
  EXPECT_EQ(ids.size(), 4);
  // The selection has to hold the fresh id. The id the row was imported with would select the
  // existing row instead.
  EXPECT_EQ(result->selectedIDs, (QSet<QUuid>{result->rows[1].id, onlyIn.id, otherLeader.id}));
}

TEST(KeyBindingPackageMerge, CancelOrNoDecisionAbandonsTheMerge) {
  const auto current = sampleRows();
  std::vector<FlatKeysAndActionRow> imported = sampleRows();
  imported.push_back(makeRow({0}, QStringLiteral("/again")));  // third duplicate of row 0

  for (const std::optional<Decision> second : {std::optional<Decision>(Decision::cancel), std::optional<Decision>()}) {
    // The first answer is a replacement, so part of the merge is already decided when the second
    // answer ends it.
    ScriptedDecisions decisions{{Decision::replace, second}, {}};
    // An empty result is returned, with none of the replacements made so far.
    EXPECT_FALSE(KeyBindingPackageMergeResult::merging(current, imported, decisions.callback()));
    EXPECT_EQ(decisions.asked.size(), 2u);  // never asked again after the cancel
    // The total is known at the first question. It is 3, although the merge ends after the second.
    EXPECT_EQ(decisions.asked[0].duplicateCount, 3);
  }

  // Nothing imported: the current rows unchanged and no question asked.
  ScriptedDecisions none;
  const auto result = KeyBindingPackageMergeResult::merging(current, {}, none.callback());
  ASSERT_TRUE(result);
  // Importing nothing gives a result with zero counts, whereas a cancel gives no result, so a
  // caller can tell the two apart.
  EXPECT_EQ(*result, (KeyBindingPackageMergeResult{current, {}, 0, 0, 0}));
  EXPECT_TRUE(none.asked.empty());
}

// Thousands of rows: each imported row meets the first row with its shortcut,
// among the current rows and the rows appended before it.
TEST(KeyBindingPackageMerge, ManyRowsMeetTheFirstRowWithTheirShortcut) {
  const int n = 4000;
  std::vector<FlatKeysAndActionRow> current;
  // Quotient and remainder give each row its own pair of keys: row 85 gets {2, 5}, for example.
  for (int i = 0; i < n; ++i) current.push_back(makeRow({i / 40, i % 40}, QStringLiteral("/current")));
  // Row 6 changes from {0, 6} to {0, 2}. This has to happen before the imported rows are built,
  // since they copy the current keys.
  current[6].keys = current[2].keys;  // two current rows with one shortcut
  std::vector<FlatKeysAndActionRow> imported;
  for (int i = 0; i < n; ++i) {
    // Even rows repeat a current shortcut, odd ones are new.
    imported.push_back(makeRow(i % 2 == 0 ? current[i].keys : std::vector<int>{i / 40, i % 40, 1},
                               QStringLiteral("/imported%1").arg(i)));
  }
  imported.push_back(makeRow(imported[1].keys, QStringLiteral("/again")));  // meets an appended row

  // The 2000 even rows and the extra last one make 2001. The shortcut shared by current rows 2 and
  // 6 adds nothing, because imported rows are what is counted.
  const qint64 duplicates = n / 2 + 1;
  EXPECT_EQ(KeyBindingPackageMergeResult::duplicateCount(current, imported), duplicates);
  std::vector<KeyBindingPackageDuplicateContext> asked;
  const auto result = KeyBindingPackageMergeResult::merging(current, imported, [&](const auto& context) {
    asked.push_back(context);
    return std::optional<Decision>(Decision::replace);
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->appendedCount, n / 2);
  EXPECT_EQ(result->replacedCount, duplicates);
  // The 2000 odd rows are appended to the 4000 current ones. Replacements happen in place and add
  // no rows, so there are 6000.
  ASSERT_EQ(result->rows.size(), size_t(n + n / 2));
  ASSERT_EQ(asked.size(), size_t(duplicates));
  // Only even imported rows raise a question at first, so question k belongs to imported row 2k:
  // asked[1] to row 2 and asked[3] to row 6.
  EXPECT_EQ(asked[1].existingRow.id, current[2].id);
  EXPECT_EQ(asked[3].existingRow.id, current[2].id);  // row 6's shortcut is row 2's
  EXPECT_EQ(asked.back().existingRow.id, imported[1].id);
  EXPECT_EQ(asked.back().duplicateIndex, duplicates);
  EXPECT_EQ(result->rows[2].id, current[2].id);
  // Row 2 is replaced twice, first by imported row 2 and then by imported row 6, and the later one
  // wins.
  EXPECT_EQ(result->rows[2].action, imported[6].action);
  // Nothing replaces row 6, because imported rows with its shortcut meet row 2 first.
  EXPECT_EQ(result->rows[6].action, current[6].action);
  // The first appended row is at index n. It keeps the id of imported row 1 while its action comes
  // from the last imported row.
  EXPECT_EQ(result->rows[n].id, imported[1].id);
  EXPECT_EQ(result->rows[n].action, imported.back().action);
}

TEST(KeyBindingPackage, FilesAreReadWithinTheLimit) {
  common::ManualClock clock(kExportTime);
  QTemporaryDir dir;
  const QString good = dir.filePath("Orvane Key Bindings.ovbindings");
  const QByteArray bytes = KeyBindingPackageCodec::encode(KeyBindingPackage::make(sampleRows(), clock.nowDateTime()));
  ASSERT_TRUE(common::writeFileAtomically(good, bytes));
  // Reading through a file must give the same payload as decoding the bytes directly.
  EXPECT_EQ(KeyBindingPackageCodec::decodePayloadFromFile(good, clock), KeyBindingPackageCodec::decodePayload(bytes, clock));

  // Too large (a sparse file: nothing is written or read), missing, a folder,
  // a device that never ends.
  const QString huge = dir.filePath("huge.ovbindings");
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit is enough. The surrounding block ends right after this, so the file
    // is closed before it is read.
    ASSERT_TRUE(file.resize(KeyBindingPackageCodec::kMaximumInputSize + 1));
  }
  // A reader that took in the whole file before measuring it would never return from /dev/zero.
  for (const QString& path : {huge, dir.filePath("missing.ovbindings"), dir.path(), QStringLiteral("/dev/zero")}) {
    try {
      (void)KeyBindingPackageCodec::decodePayloadFromFile(path, clock);
      ADD_FAILURE() << path.toStdString();
    } catch (const KeyBindingPackageError& e) {
      // Problems with the file itself give the same kind as unreadable content, so the caller has
      // one error to handle.
      EXPECT_EQ(e.kind(), KeyBindingPackageError::Kind::unsupportedFormat);
    }
  }
}
