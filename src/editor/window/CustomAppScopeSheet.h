#pragma once
// "Use Custom App Scope": an application scope for the window's app-scope
// menu, "Only these applications" or "All applications except", usable once
// it names an application.
#include <QWidget>
#include <functional>

#include "editor/ApplicationScopeDraft.h"

class QPushButton;

namespace editor {

class ApplicationScopeDraftEditor;

class CustomAppScopeSheet : public QWidget {
 public:
  struct Inputs {
    ApplicationScopeDraft draft;
    std::optional<QString> selectedApplicationRowPath;
    std::function<void(const ApplicationScopeDraft&, const std::optional<QString>&)> draftChanged;
    std::function<void(const ApplicationScope&)> useScope;
    std::function<void()> cancel;
    // Lets the user pick an application; none: the desktop's chooser.
    std::function<std::optional<QString>()> chooseApplication;
  };

  explicit CustomAppScopeSheet(Inputs inputs, QWidget* parent = nullptr);
  static bool canUseScope(const ApplicationScopeDraft& draft);
  ApplicationScopeDraftEditor* editor() const { return m_editor; }
  QPushButton* useButton() const { return m_use; }

 private:
  void refresh();

  Inputs m_inputs;
  ApplicationScopeDraftEditor* m_editor;
  QPushButton* m_use;
};

}  // namespace editor
