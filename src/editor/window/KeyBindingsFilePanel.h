#pragma once
// A file panel the window asks for: an open panel for imports, a save panel
// for exports. The widget layer shows the desktop's file dialog.
#include <QString>
#include <QStringList>

namespace editor {

struct KeyBindingsFilePanel {
  enum class Kind { open, save };
  Kind kind = Kind::open;
  QString title;
  QString prompt;
  QString directory;      // the Downloads folder, or empty
  QString suggestedName;  // save panels only
  QStringList nameFilters;
  bool operator==(const KeyBindingsFilePanel&) const = default;
};

}  // namespace editor
