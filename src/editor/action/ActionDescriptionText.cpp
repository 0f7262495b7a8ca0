/*
 * Picks the form in which a description is shown and supplies two fixed notes for the editor.
 */
#include "editor/action/ActionDescriptionText.h"

#include <QCoreApplication>

#include "editor/EditorText.h"
#include "model/DescriptionMarkup.h"

namespace editor {

QString ActionDescriptionText::plainText(const QString& description) {
  if (description.startsWith(QStringLiteral("Starter:"))) {
    // The whole text is the key of its translation.
    const QByteArray key = description.toUtf8();
    // The named byte array must outlive this call, as only a pointer to its data is passed.
    // Without a translation Qt returns the key itself, "Starter:" included.
    return QCoreApplication::translate("KeyBindingEditor", key.constData());
  }
  return description;
}

ActionDescriptionText::Display ActionDescriptionText::display(const QString& description) {
  // This test comes first, so a "Starter:" text holding a recognized tag is passed on as HTML,
  // untranslated.
  if (DescriptionMarkup::containsRecognizedHtmlTag(description)) return {Form::html, description};
  return {Form::plain, plainText(description)};
}

QString ActionDescriptionText::notificationProvisionalDescription() {
  // Localized once, on the first call, so translations must be loaded before that.
  static const QString text = localized(
      "Notifications go to your desktop's notification service. Without one running, they cannot be shown and "
      "Orvane tells you so.");
  return text;
}

QString ActionDescriptionText::appleScriptUnavailableDescription() {
  static const QString text = localized(
      "AppleScript cannot run on Linux. The key binding keeps its script so the configuration stays portable; "
      "choose another action type to make it work here.");
  return text;
}

}  // namespace editor
