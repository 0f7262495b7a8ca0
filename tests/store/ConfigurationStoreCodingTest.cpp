#include <gtest/gtest.h>

#include <QJsonArray>
#include <algorithm>
#include <functional>
#include <random>

#include "common/ConfigurationRules.h"
#include "store/ConfigurationStore.h"
#include "store/LoadFailureDescription.h"
#include "store/ConfigurationStoreCoding.h"
#include "store/ConfigurationStoreTestSupport.h"
#include "support/TextMutation.h"

namespace {

AppConfiguration richConfiguration() {
  std::vector<FlatKeysAndActionRow> rows;
  for (int i = 0; i < 60; ++i) {
    auto row = storetest::makeRow({i % 5, i % 7}, QStringLiteral("https://example.org/\"q\"\\%1/ü").arg(i));
    if (i % 4 == 0) row.keys = {i % 5};
    if (i % 9 == 0) row.keys.clear();
    if (i % 3 == 0) row.leaderKey = LeaderKey::hold(48, false);
    if (i % 5 == 0) row.applicationScope = ApplicationScope::only({QStringLiteral("/usr/bin/x"), QStringLiteral("/a b")});
    row.action.actionDescription = QStringLiteral("line\nbreak\t%1").arg(i);
    // Brackets and quotes inside texts, at every position of a long run.
    if (i < 40) row.action.actionDescription = QString(i, u'x') + QStringLiteral("]}\"[{\\") + QString(40 - i, u'y');
    rows.push_back(row);
  }
  AppConfiguration configuration;
  configuration.setBindings(rows);
  configuration.groupMetadata = {KeyBindingGroupMetadata{LeaderKey(), {1}, QStringLiteral("Group \"one\"")}};
  configuration.disabledApplications = {QStringLiteral("/usr/bin/game")};
  configuration.suggestedDisabledApplicationPaths = {QStringLiteral("/usr/bin/a"), QStringLiteral("/usr/bin/b")};
  return ConfigurationStore::normalized(configuration);
}

TEST(ConfigurationStoreCodingTest, FastPathsGiveExactlyWhatThePlainOnesGive) {
  const std::vector<AppConfiguration> cases = {AppConfiguration(), storetest::makeConfiguration(QStringLiteral("x")),
                                               richConfiguration()};
  for (const auto& configuration : cases) {
    const QByteArray plain = configuration.encode();
    const QByteArray fast = ConfigurationStoreCoding::encode(configuration);
    EXPECT_EQ(fast, plain);
    const auto fastDecoded = ConfigurationStoreCoding::tryFastDecode(plain);
    ASSERT_TRUE(fastDecoded.has_value());
    // Decoded actions get fresh run-time ids, so compare what is stored.
    const QByteArray plainDecoded = AppConfiguration::decode(plain).value->encode();
    EXPECT_EQ(fastDecoded->encode(), plainDecoded);
    EXPECT_EQ(fastDecoded->schemaVersion, AppConfiguration::decode(plain).value->schemaVersion);
    EXPECT_EQ(ConfigurationStoreCoding::tryFastDecode(configuration.encode({false, true}))->encode(), plainDecoded)
        << "compact text too";
  }
}

TEST(ConfigurationStoreCodingTest, UnusualDocumentsTakeThePlainPathWithItsErrors) {
  const AppConfiguration configuration = richConfiguration();
  QJsonObject document = configuration.toJSON();

  // Legacy flat list only, and null trees: decoded by the plain path.
  QJsonObject legacy = document;
  legacy.remove(QStringLiteral("commandTrees"));
  const QByteArray legacyBytes = common::writeJSON(legacy);
  EXPECT_FALSE(ConfigurationStoreCoding::tryFastDecode(legacyBytes));
  EXPECT_EQ(storetest::urls(ConfigurationStoreCoding::decode(legacyBytes)), storetest::urls(configuration));

  // A broken flat list is still broken JSON, although decoding never reads it.
  QByteArray brokenBindings = configuration.encode();
  brokenBindings.replace("\"bindings\": [", "\"bindings\": [01, ");
  try {
    ConfigurationStoreCoding::decode(brokenBindings);
    ADD_FAILURE() << "decoded invalid JSON";
  } catch (const common::DecodingError& error) {
    EXPECT_EQ(error.kind(), common::DecodingError::Kind::DataCorrupted);
  }

  // Errors inside a node come with the plain path's coding path.
  QByteArray badNode = configuration.encode();
  const qsizetype at = badNode.indexOf("\"key\": ");
  ASSERT_GT(at, 0);
  badNode.replace(at, 7, "\"key\": \"x\", \"was\": ");
  try {
    ConfigurationStoreCoding::decode(badNode);
    ADD_FAILURE() << "decoded a node with a text key";
  } catch (const common::DecodingError& error) {
    const auto plain = AppConfiguration::decode(badNode);
    ASSERT_TRUE(plain.error.has_value());
    EXPECT_EQ(error.codingPath(), plain.error->codingPath());
    EXPECT_EQ(error.kind(), plain.error->kind());
  }

  // Duplicate top-level members: whatever the plain path decides.
  QByteArray duplicate = configuration.encode();
  duplicate.insert(1, "\"schemaVersion\": 7,");
  EXPECT_FALSE(ConfigurationStoreCoding::tryFastDecode(duplicate));
}

// A sequence over the shared limit is refused when the configuration loads,
// in the tree form and in the legacy flat list, with a message that names
// the limit; one at the limit loads.
TEST(ConfigurationStoreCodingTest, SequencesOverTheLimitAreRefusedByName) {
  const int limit = common::configurationRules::kMaxSequenceLength;
  for (const int length : {limit, limit + 1}) {
    std::vector<int> keys;
    for (int i = 0; i < length; ++i) keys.push_back(i % 40);
    AppConfiguration configuration = storetest::makeConfiguration(QStringLiteral("x"));
    std::vector<FlatKeysAndActionRow> rows = configuration.bindings();
    rows.push_back(storetest::makeRow(keys, QStringLiteral("https://example.org/long")));
    configuration.setBindings(rows);
    QJsonObject legacy = configuration.toJSON();
    legacy.remove(QStringLiteral("commandTrees"));
    const std::pair<const char*, QByteArray> forms[] = {{"trees", configuration.encode()},
                                                        {"legacy list", common::writeJSON(legacy)}};
    for (const auto& [form, bytes] : forms) {
      if (length <= limit) {
        EXPECT_EQ(ConfigurationStoreCoding::decode(bytes).bindings().back().keys, keys) << form;
        continue;
      }
      try {
        ConfigurationStoreCoding::decode(bytes);
        ADD_FAILURE() << form << ": decoded " << length << " keys";
      } catch (const common::DecodingError& error) {
        EXPECT_EQ(error.debugDescription(), common::configurationRules::kSequenceTooLong) << form;
        EXPECT_TRUE(describeLoadFailure(bytes, error).endsWith(QStringLiteral("at most 100 keys."))) << form;
      }
    }
  }
}

// A refused binding is named by what the file holds: a value of any length
// (a description, an id, an action's name) is repeated as its start only.
TEST(ConfigurationStoreCodingTest, LoadFailureRepeatsLongValuesAsTheirStart) {
  const QString huge = QString(40000, u'd');
  struct Case {
    const char* name;
    std::function<void(QJsonObject& binding)> change;
  };
  const Case cases[] = {
      {"long description, bad id",
       [&](QJsonObject& binding) {
         QJsonObject action = binding.value(QStringLiteral("action")).toObject();
         action.insert(QStringLiteral("actionDescription"), huge);
         binding.insert(QStringLiteral("action"), action);
         binding.insert(QStringLiteral("id"), QStringLiteral("not-an-id"));
       }},
      {"long id", [&](QJsonObject& binding) { binding.insert(QStringLiteral("id"), huge); }},
      {"long action name",
       [&](QJsonObject& binding) { binding.insert(QStringLiteral("action"), QJsonObject{{huge, QJsonObject{}}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject document = storetest::makeConfiguration(QStringLiteral("x")).toJSON();
    document.remove(QStringLiteral("commandTrees"));
    QJsonArray rows = document.value(QStringLiteral("bindings")).toArray();
    QJsonObject binding = rows.at(1).toObject();
    c.change(binding);
    rows.replace(1, binding);
    document.insert(QStringLiteral("bindings"), rows);
    const QByteArray bytes = common::writeJSON(document);
    try {
      ConfigurationStoreCoding::decode(bytes);
      ADD_FAILURE() << "decoded";
    } catch (const common::DecodingError& error) {
      const QString text = describeLoadFailure(bytes, error);
      EXPECT_TRUE(text.startsWith(QStringLiteral("Key binding 2 ("))) << text.left(300).toStdString();
      EXPECT_LT(text.size(), 400) << text.left(300).toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("dddd")) && text.contains(QChar(0x2026))) << text.left(300).toStdString();
      // The alert's label wraps between words only: no run without a break
      // opportunity is longer than a line.
      qsizetype run = 0, longest = 0;
      for (const QChar c : text) longest = std::max(longest, run = (c.isSpace() || c == QChar(0x200B)) ? 0 : run + 1);
      EXPECT_LE(longest, 40) << text.left(300).toStdString();
    }
  }
}

// Damaged texts: the store's reading gives exactly what the plain decoding
// gives, the same configuration or the same error.
TEST(ConfigurationStoreCodingTest, MutatedDocumentsDecodeAsThePlainPathDecodesThem) {
  std::vector<FlatKeysAndActionRow> rows;
  for (int i = 0; i < 6; ++i) {
    auto row = storetest::makeRow({i % 3, i}, QStringLiteral("https://example.org/%1/\u00e9").arg(i));
    if (i % 2) row.leaderKey = LeaderKey::tap(HotKey::combo(49, 256));
    rows.push_back(row);
  }
  AppConfiguration configuration;
  configuration.setBindings(rows);
  configuration.groupMetadata = {KeyBindingGroupMetadata{LeaderKey(), {0}, QStringLiteral("G")}};
  const QByteArray seed = ConfigurationStore::normalized(configuration).encode({false, false});
  const char alphabet[] = "{}[]\",:\\0129-.etfnu \n\xc3\xa9";
  std::mt19937 rng(5);
  int fastDecoded = 0;
  for (int i = 0; i < 500; ++i) {
    const QByteArray bytes = testsupport::mutatedText(seed, alphabet, rng, 2);
    const auto plain = AppConfiguration::decode(bytes);
    if (ConfigurationStoreCoding::tryFastDecode(bytes)) ++fastDecoded;
    try {
      const AppConfiguration store = ConfigurationStoreCoding::decode(bytes);
      ASSERT_TRUE(plain.value.has_value()) << bytes.toStdString();
      // Without trees (a damaged member name) the trees are built anew, with
      // fresh node ids: compare what is stored for the bindings.
      EXPECT_EQ(store.bindings(), plain.value->bindings()) << bytes.toStdString();
      EXPECT_EQ(store.groupMetadata, plain.value->groupMetadata);
      EXPECT_EQ(store.disabledApplications, plain.value->disabledApplications);
      EXPECT_EQ(store.suggestedDisabledApplicationPaths, plain.value->suggestedDisabledApplicationPaths);
      EXPECT_EQ(store.schemaVersion, plain.value->schemaVersion);
    } catch (const common::DecodingError& error) {
      ASSERT_TRUE(plain.error.has_value()) << bytes.toStdString();
      EXPECT_EQ(error.kind(), plain.error->kind());
      EXPECT_EQ(error.codingPath(), plain.error->codingPath());
      EXPECT_EQ(error.debugDescription(), plain.error->debugDescription());
    }
  }
  EXPECT_GT(fastDecoded, 20) << "some damaged texts still decode, through the fast path";
}

}  // namespace
