#pragma once
// Text helpers shared by the key-bindings editor logic: string-table lookup,
// search containment, whitespace collapsing and path names.
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <optional>

namespace editor {

// Looks a user-facing text up in the app's string table; the English text is
// the key and the fallback.
inline QString localized(const char* englishText) {
  return QCoreApplication::translate("KeyBindingEditor", englishText);
}

// Whether `text` contains `value`, ignoring letter case with Unicode case
// folding (canonically equivalent forms compare equal).
bool localizedCaseInsensitiveContains(const QString& text, const QString& value);

// Trimmed of white space and line breaks (Unicode white space) at both ends.
QString trimmedText(const QString& text);

// The text with every run of white space collapsed to one space and trimmed;
// when it has more user-perceived characters than `maximumLength`, its first
// `maximumLength - 1` characters followed by "…".
QString concise(const QString& text, int maximumLength);

// The number of user-perceived characters (grapheme clusters) of a text.
int userPerceivedLength(const QString& text);

// Last path component ("Report.pdf") and the same without its extension.
QString lastPathComponent(const QString& path);
QString deletingPathExtension(const QString& name);

// The name the file manager shows for a path: a desktop entry's Name, an
// application bundle without ".app", otherwise the last path component.
QString displayNameForPath(const QString& path);

}  // namespace editor
