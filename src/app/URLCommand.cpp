/*
 * Turns the text of a URL into a command value without running anything. QUrl checks the text and
 * supplies the path, while the host is cut from the raw text and compared exactly. The result
 * holds either a command or a failure; an unknown host counts as a command, Ignore.
 */
#include "app/URLCommand.h"

#include <QUrl>

namespace URLCommand {

namespace {
Command commandForHost(const QString& host, const QUrl& url) {
  if (host == QStringLiteral("show-key-bindings-window")) return ShowKeyBindingsWindow{};
  if (host == QStringLiteral("show-preferences-window")) return ShowLegacyPreferencesAlert{};
  if (host == QStringLiteral("toggle-key-bindings-window")) return ToggleKeyBindingsWindow{};
  if (host == QStringLiteral("toggle-preferences-window")) return ToggleKeyBindingsWindow{};
  if (host == QStringLiteral("relaunch")) return Relaunch{};
  if (host == QStringLiteral("switch-input-method")) {
    const QString path = url.path();
    // The path "/abc" gives the ID "abc"; a missing path or a bare "/" gives an empty ID.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) return SwitchInputMethod{};
    return SwitchInputMethod{path.mid(1)};
  }
  if (host == QStringLiteral("assertion-failure")) return AssertionFailure{};
  if (host == QStringLiteral("available-keys")) return AvailableKeys{};
  if (host == QStringLiteral("enable-safari-brimble")) return EnableBrimbleExtension{};
  return Ignore{};
}

// QUrl lower-cases hosts; the commands are case-sensitive, so read the host
// from the text as written.
QString hostAsWritten(const QString& text) {
  const qsizetype scheme = text.indexOf(QStringLiteral("://"));
  if (scheme < 0) return {};
  const qsizetype start = scheme + 3;
  qsizetype end = start;
  while (end < text.size() && text.at(end) != QLatin1Char('/') && text.at(end) != QLatin1Char('?') &&
         text.at(end) != QLatin1Char('#')) {
    ++end;
  }
  QString authority = text.mid(start, end - start);
  // The user part goes before the port, since a password may itself contain a colon:
  // "me:pw@Relaunch:80" becomes "Relaunch". Percent-decoding comes last, so an encoded "@" or ":"
  // is not taken for a separator.
  const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
  if (at >= 0) authority = authority.mid(at + 1);
  const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
  if (colon >= 0) authority = authority.left(colon);
  return QUrl::fromPercentEncoding(authority.toUtf8());
}
}  // namespace

Parsed parse(const std::optional<QString>& urlText) {
  if (!urlText) return {std::nullopt, ParseFailure::missingText};
  const QUrl url(*urlText, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return {std::nullopt, ParseFailure::invalidURL};
  const QString host = hostAsWritten(*urlText);
  // A valid URL without "://" or with nothing after it is ignored, not reported as a failure.
  if (host.isEmpty()) return {Command{Ignore{}}, std::nullopt};
  return {commandForHost(host, url), std::nullopt};
}

QString failureMessage(ParseFailure failure) {
  switch (failure) {
    case ParseFailure::missingText:
      return QStringLiteral("URL scheme event is missing the direct object string");
    case ParseFailure::invalidURL:
      return QStringLiteral("URL scheme event contains an invalid URL string");
  }
  return {};
}

}  // namespace URLCommand
