// The diagnostics report: the whole document for a configuration of hold and
// tap leaders, the empty configuration, the scalar rule, the shortened path,
// and the report made from the stored preferences.
#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include "model/KeyCodes.h"
#include "platform/FileUserDefaults.h"
#include "store/CrashReporterAttributes.h"
#include "store/PreferencesManager.h"
#include "feedback/SupportDiagnostics.h"

using namespace feedback;

namespace {

// Sets only the leader, the trigger keys and the enabled flag, the parts of a binding these tests
// vary.
FlatKeysAndActionRow row(LeaderKey leaderKey, std::vector<int> keys, bool enabled = true) {
  FlatKeysAndActionRow row;
  row.leaderKey = leaderKey;
  row.keys = std::move(keys);
  row.enabled = enabled;
  return row;
}

const SupportDiagnosticsSnapshot::RuntimeSettings kSettings{0.2, 0.1234, 5, true};

SupportAppInfo appInfo() {
  return {QStringLiteral("1.2.0"), QStringLiteral("42"), QStringLiteral("name.tirl.Orvane"),
          QStringLiteral("/home/ada/.local/bin/orvane")};
}

TEST(SupportDiagnosticsReport, DescribesLeaderKeysAndCountsWithoutContent) {
  // Five bindings fall under four leaders: the first two rows have equal leaders and become one
  // entry with binding_count 2 and enabled_binding_count 1. A leader whose only binding is
  // disabled, like the last, is still listed. The first row has the most trigger keys, hence
  // max_trigger_key_count 3.
  const std::vector<FlatKeysAndActionRow> rows{
      row(LeaderKey::hold(49, true), {0, 1, 2}),
      row(LeaderKey::hold(49, true), {3}, false),
      row(LeaderKey::hold(49, false), {4}),  // same key, other tap behaviour: another leader
      row(LeaderKey::tap(HotKey::combo(40, kCarbonCommandMask)), {5, 6}),
      row(LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command)), {7}, false),
  };
  const SupportDiagnosticsSnapshot snapshot(rows, appInfo(), true, QStringLiteral("0F8E-ABC"), kSettings,
                                            QStringLiteral("/home/ada"));
  // Comparing the whole text fixes the order of the entries too. They do not follow the rows:
  // Ctrl, Ctrl+K and Space come by display name, and of the two Space leaders the one without a
  // tap function is first although its row is later. Hold leaders end with key_code and
  // keeps_tap_function, tap leaders with hot_key.
  EXPECT_EQ(SupportDiagnosticsYAMLFormatter::string(snapshot).toStdString(),
            "diagnostics:\n"
            "  product: Orvane\n"
            "  app:\n"
            "    version: 1.2.0\n"
            "    build: 42\n"
            "    bundle_id: name.tirl.Orvane\n"
            "  installation:\n"
            "    install_id: 0F8E-ABC\n"
            "    path: \"~/.local/bin/orvane\"\n"
            "  permissions:\n"
            "    accessibility_trusted: true\n"
            "  runtime_settings:\n"
            "    tap_preserving_hold_leader_suppression_after_typing_delay: 0.200\n"
            "    tap_preserving_hold_leader_activation_delay: 0.123\n"
            "    tap_leader_idle_timeout: 5.000\n"
            "    strict_normal_typing_replay_ordering: true\n"
            "  key_bindings:\n"
            "    count: 5\n"
            "    max_trigger_key_count: 3\n"
            "  leader_keys:\n"
            "    count: 4\n"
            "    items:\n"
            "      - display_name: Ctrl\n"
            "        kind: tap\n"
            "        key_code_text: \"(55)\"\n"
            "        binding_count: 1\n"
            "        enabled_binding_count: 0\n"
            "        keeps_original_function: true\n"
            "        hot_key: Ctrl\n"
            "      - display_name: Ctrl+K\n"
            "        kind: tap\n"
            "        key_code_text: \"40(256)\"\n"
            "        binding_count: 1\n"
            "        enabled_binding_count: 1\n"
            "        keeps_original_function: true\n"
            "        hot_key: Ctrl+K\n"
            "      - display_name: Space\n"
            "        kind: hold\n"
            "        key_code_text: \"49(0)\"\n"
            "        binding_count: 1\n"
            "        enabled_binding_count: 1\n"
            "        keeps_original_function: false\n"
            "        key_code: 49\n"
            "        keeps_tap_function: false\n"
            "      - display_name: Space\n"
            "        kind: hold\n"
            "        key_code_text: \"49(0)\"\n"
            "        binding_count: 2\n"
            "        enabled_binding_count: 1\n"
            "        keeps_original_function: true\n"
            "        key_code: 49\n"
            "        keeps_tap_function: true\n");
}

TEST(SupportDiagnosticsReport, EmptyConfigurationAndUnknownVersionsInAnyLocale) {
  // Keeps the default locale so that it can be put back. The default belongs to the whole process,
  // so a German one left in place would reach later tests.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // a comma as the decimal separator
  // Empty app fields are printed as unknown, but an empty identifier as a quoted empty string. The
  // executable path equals the home folder, which leaves a lone tilde.
  const SupportDiagnosticsSnapshot snapshot({}, SupportAppInfo{{}, {}, {}, QStringLiteral("/home/ada")}, false,
                                            QStringLiteral(""), {0.25, 0, 1.5, false}, QStringLiteral("/home/ada"));
  const QString text = SupportDiagnosticsYAMLFormatter::string(snapshot);
  QLocale::setDefault(previous);
  EXPECT_TRUE(text.contains("    version: unknown\n    build: unknown\n    bundle_id: unknown\n"));
  EXPECT_TRUE(text.contains("    install_id: \"\"\n    path: \"~\"\n"));
  EXPECT_TRUE(text.contains("    accessibility_trusted: false\n"));
  // A number formatted with the default locale would read 0,250 here.
  EXPECT_TRUE(text.contains("_delay: 0.250\n"));
  EXPECT_TRUE(text.contains("    tap_leader_idle_timeout: 1.500\n"));
  EXPECT_TRUE(text.endsWith("  key_bindings:\n    count: 0\n    max_trigger_key_count: 0\n"
                            "  leader_keys:\n    count: 0\n    items: []\n"))
      << text.toStdString();
  EXPECT_FALSE(text.endsWith("\n\n"));
}

TEST(SupportDiagnosticsReport, ScalarsAreBareOnlyWhenSafe) {
  // Each pair is a text and its form in the report. Words that YAML can read as a boolean or null
  // are quoted, but only as whole words, so nullable stays bare. A leading tilde, parentheses, a
  // blank, a colon or a letter outside ASCII also leads to quotes, and a quote or backslash inside
  // them gets a backslash in front.
  const std::vector<std::pair<QString, QString>> cases{
      {"Space", "Space"},
      {"tap", "tap"},
      {"/opt/orvane/bin/orvane", "/opt/orvane/bin/orvane"},
      {"0F8E4F2A-1B3C-4D5E-8F90-ABCDEF012345", "0F8E4F2A-1B3C-4D5E-8F90-ABCDEF012345"},
      {"a.b_c/d@e+f-g", "a.b_c/d@e+f-g"},
      {"nullable", "nullable"},
      {"", "\"\""},
      {"True", "\"True\""},
      {"NULL", "\"NULL\""},
      {"false", "\"false\""},
      {"~", "\"~\""},
      {"~/bin/orvane", "\"~/bin/orvane\""},
      {"49(0)", "\"49(0)\""},
      {"Ctrl Space", "\"Ctrl Space\""},
      {"a:b", "\"a:b\""},
      {"Ü", "\"Ü\""},
      {R"(say "hi" \ now)", R"("say \"hi\" \\ now")"},
      {"line\nbreak\ttab", "\"line\nbreak\ttab\""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(SupportDiagnosticsYAMLFormatter::scalar(text), expected) << text.toStdString();
  }
}

TEST(SupportDiagnosticsReport, PathsBelowTheHomeFolderAreShortened) {
  const QString home = QStringLiteral("/home/ada");
  EXPECT_EQ(SupportDiagnosticsSnapshot::displayPath("/home/ada", home), "~");
  EXPECT_EQ(SupportDiagnosticsSnapshot::displayPath("/home/ada/bin/orvane", home), "~/bin/orvane");
  // The home path is a prefix of this text but not a parent folder, since the next character is m
  // and not a slash. A bare prefix test would give ~m/bin/orvane.
  EXPECT_EQ(SupportDiagnosticsSnapshot::displayPath("/home/adam/bin/orvane", home), "/home/adam/bin/orvane");
  EXPECT_EQ(SupportDiagnosticsSnapshot::displayPath("/usr/bin/orvane", home), "/usr/bin/orvane");
}

TEST(SupportDiagnosticsReport, MadeFromTheStoredPreferencesAndTheInstallationIdentifier) {
  QTemporaryDir folder;
  auto defaults = std::make_shared<platform::FileUserDefaults>(folder.path(), QStringLiteral("name.tirl.Orvane"));
  PreferencesManager preferences(defaults);
  // Both values are written after the manager was built, so they reach the report only if it does
  // not rely on values read at construction.
  defaults->setNumber(PreferenceKeys::TapLeaderIdleTimeout, 2.5);
  defaults->setBool(QStringLiteral("DefersNormalTypingReplayUntilAllKeysRelease"), true);
  const QString text = supportDiagnosticsReport({row(LeaderKey(), {1})}, false, preferences);
  // Read after the report was made, because making it is what creates and stores the identifier.
  const QString id = defaults->stringValue(InstallationIdentity::userDefaultsKey).value_or(QString());
  // A hyphenated UUID has 32 digits and 4 hyphens, 36 characters. The test must stop on an empty
  // identifier, since every text contains the empty string and the last check would then prove
  // nothing.
  ASSERT_EQ(id.size(), 36) << "created when there was none";
  EXPECT_TRUE(text.contains("    install_id: " + id + "\n"));
  EXPECT_TRUE(text.contains("    tap_leader_idle_timeout: 2.500\n"));
  EXPECT_TRUE(text.contains("    strict_normal_typing_replay_ordering: true\n"));
  EXPECT_TRUE(text.contains("    accessibility_trusted: false\n"));
  EXPECT_EQ(supportDiagnosticsReport({}, false, preferences).contains(id), true) << "the same identifier again";
}

}  // namespace
