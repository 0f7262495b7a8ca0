#pragma once
// What the action editor's views need from outside: preferences, the
// input-source list, the path chooser, the clipboard, opening and revealing,
// time for the "Copied" mark. The host fills it at its composition root;
// members left empty fall back to the desktop's own behaviour.
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "editor/action/InsertTextEditing.h"
#include "editor/action/KeyBindingInspectorActionContext.h"
#include "editor/recording/PathChooser.h"

namespace common {
class Scheduler;
}
namespace platform {
class Opener;
class Pasteboard;
class UserDefaults;
}  // namespace platform

namespace editor {

class InputSourceList;

struct ActionEditorEnvironment {
  // Which hidden kinds the kind picker offers (none when absent).
  const platform::UserDefaults* defaults = nullptr;
  InputSourceList* inputSources = nullptr;
  // Lets the user pick a path; none when cancelled. Default: the desktop's file chooser.
  std::function<std::optional<QString>(ChooseFileKind)> choosePath;
  // Default: the application clipboard.
  platform::Pasteboard* pasteboard = nullptr;
  // Opens a link with the default handler. Default: the desktop's opener.
  std::function<void(const QUrl&)> openURL;
  // Shows a file selected in the file manager. Default: the opener's reveal,
  // else the file's folder opened with the desktop's handler.
  std::function<void(const QString&)> revealPath;
  // The desktop's opener, when the host has one.
  platform::Opener* opener = nullptr;
  // Clears the "Copied" mark later. Default: a Qt timer.
  common::Scheduler* scheduler = nullptr;
  // Told when a section-shortcut target of the action section takes the
  // keyboard focus, so the inspector's focused section follows the user.
  std::function<void(InspectorSectionFocus)> sectionFocused;
  // The text view that has keyboard focus. Default: the application's focus widget.
  std::function<std::unique_ptr<FocusedTextView>()> focusedTextView;
};

// The address of the product's reference pages ("/references/<topic>").
QUrl referenceURL(const QString& topic);

// The environment's services, or the desktop's own where a member is empty.
std::optional<QString> chooseEditorPath(const ActionEditorEnvironment& env, ChooseFileKind kind, QWidget* parent);
void openEditorURL(const ActionEditorEnvironment& env, const QUrl& url);
void revealEditorPath(const ActionEditorEnvironment& env, const QString& path);
void copyEditorText(const ActionEditorEnvironment& env, const QString& text);
std::unique_ptr<FocusedTextView> editorFocusedTextView(const ActionEditorEnvironment& env);

}  // namespace editor
