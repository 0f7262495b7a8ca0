#pragma once
// Small shared key widgets: a trigger key shown as a chip that turns into a
// delete button under the pointer, and the path choosers of the editors.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QFileDialog;
class QLabel;
class QToolButton;

namespace editor {

class KeyView : public QWidget {
 public:
  KeyView(int key, std::function<void()> deleteTapped, QWidget* parent = nullptr);
  bool isHovered() const { return m_hovered; }
  QLabel* nameLabel() const { return m_name; }
  QToolButton* deleteButton() const { return m_delete; }
  QSize sizeHint() const override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setHovered(bool hovered);

  bool m_hovered = false;
  QLabel* m_name;
  QToolButton* m_delete;
};

enum class ChooseFileKind { file, folder, application, appleScript, executableFile };

struct PathChooserSpec {
  QString title;
  QString startFolder;
  bool choosesFolders = false;
  QString nameFilter;  // empty: any file
  std::optional<QString> message;
};

// The panel's title, starting folder, mode, filter and message per kind.
PathChooserSpec pathChooserSpec(ChooseFileKind kind);

// Asks for one item modally; the absolute path, or none when cancelled. An
// application is chosen from the installed ones (ApplicationChooserDialog),
// or any executable through its "Other Executable..." file dialog.
// `prepare` lets tests reach the file dialog before it runs.
std::optional<QString> choosePath(ChooseFileKind kind, QWidget* parent = nullptr,
                                  const std::function<void(QFileDialog&)>& prepare = {});

}  // namespace editor
