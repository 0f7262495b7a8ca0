/*
 * Searches and measures text as a reader sees it rather than by code units, and turns paths into
 * names to show. Containment compares canonically composed text, and lengths are counted in
 * grapheme clusters. A path is reduced to its last component and from there to a display name, for
 * which desktop entries are read from disk through a cache. That cache, guarded by its own mutex,
 * is the only state that changes from one call to the next.
 */
#include "editor/EditorText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTextBoundaryFinder>

namespace editor {

namespace {

bool isAscii(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() >= 0x80) return false;
  }
  return true;
}

// Canonical composition first so that "e" + combining acute finds "é".
QString canonical(const QString& text) {
  return isAscii(text) ? text : text.normalized(QString::NormalizationForm_C);
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference. Each plural text has to match the string given to localized() exactly, because that
// string is the lookup key.
const std::vector<common::EnglishPluralForms::Text>& pluralTexts() {
  static const std::vector<common::EnglishPluralForms::Text> texts{
      {"KeyBindingEditor", "%1 %Ln key bindings?", "%1 %Ln key binding?"},
      {"KeyBindingEditor", "Skipped %Ln duplicate key bindings.", "Skipped %Ln duplicate key binding."},
      {"KeyBindingEditor", "%Ln new key bindings", "%Ln new key binding"},
      {"KeyBindingEditor", "%Ln duplicate key bindings", "%Ln duplicate key binding"},
  };
  return texts;
}

bool localizedCaseInsensitiveContains(const QString& text, const QString& value) {
  if (value.isEmpty()) return true;
  if (isAscii(value) && isAscii(text)) return text.contains(value, Qt::CaseInsensitive);
  // Qt's case-insensitive search folds every character with the Unicode
  // simple case folding, surrogate pairs included.
  return canonical(text).contains(canonical(value), Qt::CaseInsensitive);
}

QString trimmedText(const QString& text) { return text.trimmed(); }

QString concise(const QString& text, int maximumLength) {
  QString collapsed;
  collapsed.reserve(text.size());
  bool pendingSpace = false;
  for (QChar c : text) {
    if (c.isSpace()) {
      // A run of white space is only remembered here and written before the next visible
      // character, so leading and trailing runs never reach the result.
      pendingSpace = !collapsed.isEmpty();
      continue;
    }
    if (pendingSpace) collapsed += QLatin1Char(' ');
    pendingSpace = false;
    collapsed += c;
  }
  if (maximumLength <= 0) return collapsed;
  if (collapsed.size() <= maximumLength) return collapsed;  // never more graphemes than code units
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, collapsed);
  int count = 0;
  // Where to cut if the text proves too long. With a limit of 4, "abcdef" sets this to 3 at the
  // third grapheme, and the fifth one proves the overflow, giving "abc…". A limit of 1 never sets
  // it and yields the ellipsis alone.
  qsizetype cut = -1;
  qsizetype position = 0;
  while ((position = finder.toNextBoundary()) != -1) {
    ++count;
    if (count == maximumLength - 1) cut = position;
    if (count > maximumLength) {
      return (maximumLength > 1 ? collapsed.left(cut) : QString()) + QChar(0x2026);
    }
  }
  return collapsed;
}

int userPerceivedLength(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

// Trailing slashes are skipped first: for "/a/b//" the end moves back to 4, the last slash before
// it is at 2, and "b" remains. A path made of slashes alone gives "/".
QString lastPathComponent(const QString& path) {
  qsizetype end = path.size();
  while (end > 1 && path.at(end - 1) == QLatin1Char('/')) --end;
  if (end == 1 && path.startsWith(QLatin1Char('/'))) return QStringLiteral("/");
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
  return path.mid(slash + 1, end - slash - 1);
}

QString deletingPathExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A leading dot starts no extension and a trailing dot has none after it, so ".profile" and "a."
  // come back unchanged, while "a.tar.gz" becomes "a.tar".
  if (dot <= 0 || dot == name.size() - 1) return name;
  return name.left(dot);
}

namespace {

// The Name of a desktop entry's main group, untranslated; empty when absent.
QString desktopEntryName(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  bool inMainGroup = false;
  int linesRead = 0;
  while (!file.atEnd() && linesRead++ < 2000) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      if (inMainGroup) break;
      inMainGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inMainGroup || !line.startsWith(QLatin1String("Name"))) continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // The prefix test above also lets "Name[de]" through; comparing the whole key rejects it, yet
    // still accepts blanks before the equals sign.
    if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Name")) continue;
    return line.mid(equals + 1).trimmed();
  }
  return {};
}

// Desktop entry names are read at most every few seconds per path: conflict
// and summary texts ask for the same few entries thousands of times per pass.
QString cachedDesktopEntryName(const QString& path) {
  constexpr qint64 kValidityMilliseconds = 3000;
  static QMutex mutex;
  static QElapsedTimer clock;
  static QHash<QString, std::pair<QString, qint64>> cache;
  // Held during the file read as well, so callers that ask at the same moment wait instead of
  // reading the same entry twice.
  QMutexLocker locker(&mutex);
  if (!clock.isValid()) clock.start();
  const qint64 now = clock.elapsed();
  if (const auto it = cache.constFind(path); it != cache.constEnd() && now - it->second < kValidityMilliseconds) {
    return it->first;
  }
  if (cache.size() > 4096) cache.clear();
  QString name = desktopEntryName(path);
  // Empty names are stored too, so a missing or unreadable entry is not tried again until the
  // period has passed.
  cache.insert(path, {name, now});
  return name;
}

}  // namespace

QString displayNameForPath(const QString& path) {
  const QString last = lastPathComponent(path);
  QString name;
  if (last.endsWith(QLatin1String(".desktop"))) {
    name = cachedDesktopEntryName(path);
    if (name.isEmpty()) name = last.chopped(8);
  } else if (last.endsWith(QLatin1String(".app")) && last.size() > 4) {
    name = last.chopped(4);
  } else {
    name = last;
  }
  // A file called just ".desktop" has nothing left once the suffix is cut, so its full name is
  // shown.
  return name.isEmpty() ? last : name;
}

}  // namespace editor
