#pragma once
// Menu commands: walks an application's menu bar level by level by the titles
// of a path and presses the last item found. Titles match exactly first, then
// normalised ("Settings…" matches "Settings..."); children without a text
// title (separators) are skipped.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "actions/AccessibilityMenuPressingFailure.h"
#include "platform/MenuAccessibility.h"
#include "platform/Workspace.h"

namespace actions {

class MenuCommands {
 public:
  // The title that stands for the target application's own title.
  static QString thisAppTitle() { return QStringLiteral("ThisApp"); }

  MenuCommands(platform::Workspace& workspace, platform::MenuAccessibility& accessibility);

  // Presses the path in the frontmost application; nothing on success. An
  // application that exposes no accessible interface has no menu bar to walk.
  std::optional<AccessibilityMenuPressingFailure> pressMenuItemsOfFrontmostApplication(const QStringList& path);

  // Presses the path on an application element.
  static std::optional<AccessibilityMenuPressingFailure> pressMenuItems(platform::AccessibleElement& application,
                                                                        QStringList path,
                                                                        std::optional<QString> applicationName,
                                                                        std::optional<QString> bundleIdentifier);
  // The child of a menu bar or menu with the title, or null.
  static std::shared_ptr<platform::AccessibleElement> childWithTitle(const platform::AccessibleElement& parent,
                                                                     const QString& title);

 private:
  platform::Workspace& m_workspace;
  platform::MenuAccessibility& m_accessibility;
};

}  // namespace actions
