/*
 * Prepares stored action texts for use: it splits an argument text into process arguments, checks
 * a URL text, and converts a notification's click action to and from the text map that travels
 * with the notification. The splitter gathers characters into a piece and flushes it, trimmed, at
 * a separator and once more at the end. The notification writer and reader share two key
 * constants, so an openURL action comes back with the URL it was posted with, while none writes no
 * entry and reads back as nothing.
 */
#include "model/Action.h"

namespace {

bool isNewline(char16_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Spaces and tabs: the space separators and the tab, without newlines.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

bool isWhitespaceOrNewline(QChar c) {
  const char16_t u = c.unicode();
  return isNewline(u) || (u >= 0x09 && u <= 0x0D) || c.category() == QChar::Separator_Space ||
         c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

QString trimBlanks(const QString& piece) {
  qsizetype begin = 0;
  qsizetype end = piece.size();
  while (begin < end && isBlank(piece.at(begin))) ++begin;
  while (end > begin && isBlank(piece.at(end - 1))) --end;
  return piece.mid(begin, end - begin);
}

const QString kKindKey = QStringLiteral("OrvaneNotificationClickActionKind");
const QString kURLKey = QStringLiteral("OrvaneNotificationClickActionURL");

}  // namespace

std::optional<QStringList> Action::argumentList(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Several lines give one argument per line (spaces kept inside); a single
  // line gives one argument per word. No quoting or escaping.
  const bool multiline = text->contains(QLatin1Char('\n')) || text->contains(QLatin1Char('\r'));
  // The mode depends on LF or CR alone. A text whose only break is U+2028 is therefore split per
  // word, and U+2028 then counts as whitespace.
  QStringList arguments;
  QString piece;
  auto flush = [&] {
    const QString trimmed = trimBlanks(piece);
    if (!trimmed.isEmpty()) arguments.append(trimmed);
    piece.clear();
  };
  // CRLF needs no special care: CR flushes the line and LF flushes an empty piece, which is
  // dropped. "-o  my file \r\n\r\n-v" gives "-o  my file" and "-v".
  for (const QChar c : *text) {
    const bool separator = multiline ? isNewline(c.unicode()) : isWhitespaceOrNewline(c);
    if (separator) {
      flush();
    } else {
      piece.append(c);
    }
  }
  // The last piece has no separator after it and would be lost without this flush.
  flush();
  if (arguments.isEmpty()) return std::nullopt;
  return arguments;
}

bool Action::isValidOpenURLString(const QString& text) {
  return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid();
}

QMap<QString, QString> Action::Kind::NotificationClickAction::notificationUserInfo() const {
  switch (kind) {
    case Kind::none: return {};
    case Kind::openURL: return {{kKindKey, QStringLiteral("openURL")}, {kURLKey, url}};
    case Kind::showKeyBindingsWindow: return {{kKindKey, QStringLiteral("showKeyBindingsWindow")}};
  }
  return {};
}

std::optional<Action::Kind::NotificationClickAction> Action::Kind::NotificationClickAction::fromNotificationUserInfo(
    const QVariantMap& userInfo) {
  const QVariant kindValue = userInfo.value(kKindKey);
  // The type is compared rather than converted, so a number is not accepted as its text form.
  if (kindValue.typeId() != QMetaType::QString) return std::nullopt;
  const auto clickKind = fromRawValue<Kind>(kindValue.toString());
  if (!clickKind) return std::nullopt;
  const QVariant urlValue = userInfo.value(kURLKey);
  // A missing or non-text URL becomes an empty string; an openURL entry is still returned, with an
  // empty url.
  const QString urlText = urlValue.typeId() == QMetaType::QString ? urlValue.toString() : QString();
  switch (*clickKind) {
    case Kind::none: return none();
    case Kind::openURL: return openURL(urlText);
    case Kind::showKeyBindingsWindow: return showKeyBindingsWindow();
  }
  return std::nullopt;
}
