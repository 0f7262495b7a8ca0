#pragma once
// Text helpers shared by the key-bindings editor logic: string-table lookup,
// search containment, whitespace collapsing and path names.
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "common/EnglishPluralForms.h"

namespace editor {

// Looks a user-facing text up in the app's string table; the English text is
// the key and the fallback.
inline QString localized(const char* englishText) {
  return QCoreApplication::translate("KeyBindingEditor", englishText);
}

// A text with a count, through Qt's plural forms: `englishText` is the plural
// form with "%Ln" for the count; pluralTexts() gives its singular.
inline QString localized(const char* englishText, qint64 count) {
  return QCoreApplication::translate("KeyBindingEditor", englishText, nullptr, static_cast<int>(count));
}

// The singular forms of the editor's counted texts, for the app's
// common::EnglishPluralForms translator.
const std::vector<common::EnglishPluralForms::Text>& pluralTexts();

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
