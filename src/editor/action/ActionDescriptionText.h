#pragma once
// How a binding's description is shown: rich text only when it holds one of a
// small set of HTML tags, the starter bindings' "Starter:" texts through the
// string table, everything else verbatim.
#include <QString>
#include <optional>

namespace editor {

struct ActionDescriptionText {
  enum class Form { html, plain };
  struct Display {
    Form form = Form::plain;
    QString text;  // the HTML source, or the plain text to show
    bool operator==(const Display&) const = default;
  };

  // The plain form: a "Starter:" text localized, anything else as typed.
  static QString plainText(const QString& description);
  // What a view renders: HTML when the gate lets the text through, else plain.
  // The view falls back to plainText() when its HTML reader yields nothing.
  static Display display(const QString& description);

  static QString notificationProvisionalDescription();
  // The note under a Run AppleScript action, which cannot run on Linux.
  static QString appleScriptUnavailableDescription();
};

}  // namespace editor
