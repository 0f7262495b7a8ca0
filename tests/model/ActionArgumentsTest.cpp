/*
 * Checks the text side of actions: splitting an argument text into a list, testing a string before
 * it is opened as a URL, and carrying a notification's click action in a map of strings. Inputs
 * are listed in tables or short lists and run through the model's static functions. The last test
 * also feeds the writer's output to the reader, so both must agree on the key names and kind
 * names.
 */
#include <gtest/gtest.h>

#include "model/Action.h"

namespace {

using Click = Action::Kind::NotificationClickAction;

TEST(ActionArguments, SplitsArgumentTexts) {
  // A line feed or carriage return switches from splitting at whitespace to one trimmed argument
  // per line, with blank lines dropped. So "first arg\n\n  second one  \n" gives two arguments
  // that keep their inner spaces. Quotes and backslashes stay ordinary characters, and a blank
  // text gives nullopt, not an empty list.
  const std::vector<std::pair<std::optional<QString>, std::optional<QStringList>>> cases = {
      {std::nullopt, std::nullopt},
      {QString(), std::nullopt},
      {QStringLiteral("  \n \t \r\n "), std::nullopt},
      {QStringLiteral("--verbose\t   file.txt"), QStringList{"--verbose", "file.txt"}},
      {QStringLiteral("first arg\n\n  second one  \n"), QStringList{"first arg", "second one"}},
      {QStringLiteral("a b\r\nc d\r\n"), QStringList{"a b", "c d"}},
      {QStringLiteral("\"hello world\" x\\ y"), QStringList{"\"hello", "world\"", "x\\", "y"}},
      // Other newline characters cut lines only when the text has a line feed or carriage return.
      {QStringLiteral("a b\u2028c d\nz"), QStringList{"a b", "c d", "z"}},
      {QStringLiteral("a\u2028b\u00A0c"), QStringList{"a", "b", "c"}},
      {QStringLiteral("\u00A0 x \u00A0\ny"), QStringList{"x", "y"}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Action::argumentList(text), expected) << text.value_or("<none>").toStdString();
  }
}

// Syntax decides, not the scheme: a bare relative path passes, while an unclosed IPv6 bracket, a
// space in the host or a broken percent escape fails.
TEST(ActionArguments, OpenURLTextCheck) {
  for (const char* valid : {"https://example.com/a?b=c#d", "mailto:someone@example.com", "file:///tmp/x",
                            "orvane://show-key-bindings-window", "relative/path"}) {
    EXPECT_TRUE(Action::isValidOpenURLString(QString::fromUtf8(valid))) << valid;
  }
  for (const char* invalid : {"", "http://[::1", "http://exa mple.com", "%zz"}) {
    EXPECT_FALSE(Action::isValidOpenURLString(QString::fromUtf8(invalid))) << invalid;
  }
}

TEST(ActionArguments, NotificationClickPayloads) {
  EXPECT_TRUE(Click::none().notificationUserInfo().isEmpty());
  EXPECT_EQ(Click::openURL(QStringLiteral("https://a.example")).notificationUserInfo(),
            (QMap<QString, QString>{{"OrvaneNotificationClickActionKind", "openURL"},
                                    {"OrvaneNotificationClickActionURL", "https://a.example"}}));
  EXPECT_EQ(Click::showKeyBindingsWindow().notificationUserInfo(),
            (QMap<QString, QString>{{"OrvaneNotificationClickActionKind", "showKeyBindingsWindow"}}));

  const QString kind = QStringLiteral("OrvaneNotificationClickActionKind");
  const QString url = QStringLiteral("OrvaneNotificationClickActionURL");
  // The reader is strict about the kind and lenient about the URL: a missing or numeric url still
  // gives openURL with an empty text. The one-element list matters because QVariant can convert it
  // to the plain string "openURL", yet it must not count as one.
  const std::vector<std::pair<QVariantMap, std::optional<Click>>> cases = {
      {{}, std::nullopt},
      {{{kind, "none"}}, Click::none()},
      {{{kind, "openURL"}}, Click::openURL(QString())},
      {{{kind, "openURL"}, {url, 5}}, Click::openURL(QString())},
      {{{kind, "openURL"}, {url, "https://b.example"}}, Click::openURL(QStringLiteral("https://b.example"))},
      {{{kind, "showKeyBindingsWindow"}, {url, "ignored"}}, Click::showKeyBindingsWindow()},
      {{{kind, "OpenURL"}}, std::nullopt},
      {{{kind, 1}}, std::nullopt},
      {{{kind, QStringList{"openURL"}}}, std::nullopt},
      {{{url, "https://b.example"}}, std::nullopt},
  };
  for (const auto& [info, expected] : cases) {
    const auto click = Click::fromNotificationUserInfo(info);
    EXPECT_EQ(click.has_value(), expected.has_value());
    if (click && expected) {
      EXPECT_EQ(*click, *expected);
      EXPECT_EQ(click->url, expected->url);
    }
  }
  // What the writer writes, the reader reads back (none travels as nothing).
  for (const Click& click : {Click::openURL(QStringLiteral("u")), Click::showKeyBindingsWindow()}) {
    // The writer gives a map of strings and the reader takes variants, so the entries are copied
    // across one by one.
    QVariantMap info;
    const auto written = click.notificationUserInfo();
    for (auto it = written.begin(); it != written.end(); ++it) info.insert(it.key(), it.value());
    EXPECT_EQ(Click::fromNotificationUserInfo(info), click);
  }
}

}  // namespace
