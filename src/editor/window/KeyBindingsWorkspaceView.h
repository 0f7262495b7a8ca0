#pragma once
// The window's workspace: the list column (header row, the bindings as a
// table or an outline with the empty-list or no-results message over them,
// bottom row) and, beside it, the inspector in a trailing pane whose divider
// can be dragged. In the developer's app-scope mode the list shows the
// chosen scope's bindings under a strip naming the scope, with the other
// bindings active there in a section below.
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

#include "editor/inspector/KeyBindingInspectorPanelView.h"
#include "editor/window/KeyBindingsContentState.h"
#include "editor/window/PaneResizeDrag.h"

class QLabel;
class QStackedLayout;

namespace platform {
class UserDefaults;
}

class QPushButton;

namespace editor {

class CustomizableKeyBindingsTable;
class KeyBindingTreeView;
class KeyBindingsListHeaderBar;
class KeyBindingsListBottomBar;

class KeyBindingsWorkspaceView : public QWidget {
 public:
  struct Options {
    // What the inspector needs; none: a plain "No Selection" page.
    std::optional<KeyBindingInspectorViewDependencies> inspector;
    std::function<void()> showSettings;
    // Keeps the table's column customization; none: defaults each time.
    platform::UserDefaults* columnDefaults = nullptr;
  };

  KeyBindingsWorkspaceView(KeyBindingsContentState& state, Options options, QWidget* parent = nullptr);
  ~KeyBindingsWorkspaceView() override;

  void refresh();

  KeyBindingsListHeaderBar* header() const { return m_header; }
  KeyBindingsListBottomBar* bottomBar() const { return m_bottom; }
  CustomizableKeyBindingsTable* table() const { return m_table; }
  KeyBindingTreeView* outline() const { return m_outline; }
  // The table in list mode, the outline in outline mode.
  QWidget* listView() const;
  // Type-to-select off in every table of the workspace.
  void disableTableTypeSelect();
  QWidget* inspectorPane() const { return m_inspectorPane; }
  QWidget* inspector() const { return m_inspector; }
  QWidget* divider() const { return m_divider; }
  QWidget* listColumn() const { return m_listColumn; }
  // The empty-list or no-results message, when one is shown.
  QWidget* overlay() const { return m_overlay; }
  QWidget* alsoActiveSection() const { return m_alsoActive; }
  QWidget* scopeStrip() const { return m_scopeStrip; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutPanes();
  void refreshRows();
  void refreshOverlay();
  void refreshAlsoActive();
  void scrollListToTarget();
  void refreshPlaceholderInspector();
  void fitTableColumns();

  KeyBindingsContentState& m_state;
  Options m_options;
  QWidget* m_listColumn = nullptr;
  KeyBindingsListHeaderBar* m_header = nullptr;
  KeyBindingsListBottomBar* m_bottom = nullptr;
  QWidget* m_scopeStrip = nullptr;
  QLabel* m_scopeTitle = nullptr;
  QLabel* m_scopeSubtitle = nullptr;
  QLabel* m_scopeIcon = nullptr;
  QPushButton* m_scopeDone = nullptr;
  QWidget* m_scopeDivider = nullptr;
  QWidget* m_rowsHost = nullptr;  // holds the table or the outline and the overlay
  CustomizableKeyBindingsTable* m_table = nullptr;
  KeyBindingTreeView* m_outline = nullptr;
  QWidget* m_alsoActive = nullptr;
  CustomizableKeyBindingsTable* m_alsoActiveTable = nullptr;
  bool m_typeSelectDisabled = false;
  KeyBindingTreeView* m_alsoActiveOutline = nullptr;
  QPointer<QWidget> m_overlay;
  QString m_overlayKey;
  QWidget* m_scopeDecoration = nullptr;
  QWidget* m_divider = nullptr;
  QWidget* m_inspectorPane = nullptr;
  QWidget* m_inspector = nullptr;
  QLabel* m_placeholder = nullptr;
  PaneResizeDrag m_dividerDrag;
  std::optional<QUuid> m_pendingScroll;
  bool m_fitScheduled = false;
};

}  // namespace editor
