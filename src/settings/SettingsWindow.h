#pragma once
// A window with a toolbar of panes: one exclusive toolbar action and one
// stacked page per pane, the window titled after the selected pane. The
// toolbar is hidden when there is one pane. Ctrl+Tab and Ctrl+Page Down go to
// the next pane, Ctrl+Shift+Tab and Ctrl+Page Up to the previous one; Ctrl+W
// and Escape close the window.
#include <QIcon>
#include <QMainWindow>
#include <QSize>
#include <optional>
#include <vector>

class QActionGroup;
class QStackedWidget;
class QToolBar;

namespace settings {

class SettingsWindow : public QMainWindow {
  Q_OBJECT
 public:
  struct Pane {
    QString identifier;
    QString title;
    QIcon image;
    QWidget* content = nullptr;  // the window takes it
    QSize contentSize;
  };
  explicit SettingsWindow(std::vector<Pane> panes, QWidget* parent = nullptr);

  // Selects the pane with `identifier` (none: the selected pane, else the
  // first; an unknown identifier: the first) and shows the window.
  void showPane(const std::optional<QString>& identifier);
  // Leaves no control of the pane focused: the focus rests on the page
  // container, so Tab goes to the first control.
  void clearControlFocus();
  // The frame to keep, e.g. that of the window this one replaces.
  void setRememberedFrame(const QRect& frame);

  std::optional<QString> selectedIdentifier() const;
  QWidget* selectedContent() const;
  QToolBar* paneToolBar() const { return m_toolBar; }
  int paneCount() const { return static_cast<int>(m_panes.size()); }

 public Q_SLOTS:
  void selectNextPane();
  void selectPreviousPane();

 private:
  void select(int index);
  std::vector<Pane> m_panes;
  QToolBar* m_toolBar;
  QActionGroup* m_actions;
  QStackedWidget* m_stack;
  int m_selected = -1;
  bool m_hasFrame = false;
};

}  // namespace settings
