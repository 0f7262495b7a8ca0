/*
 * Edits which applications something applies to: a picker for the kind of scope and, for kinds
 * other than "all", a list with add and remove buttons. The state is m_kind, m_rows and
 * m_selection; the widgets are a picture of it that refresh redraws. User actions change the state
 * and end in changed(), which refreshes and then tells the owner through onChange, whereas the
 * setters refresh silently. The owner collects the result with draft(). Icons come from the
 * desktop entry, the theme or the file itself.
 */
#include "editor/action/ApplicationScopeDraftEditor.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "editor/EditorText.h"
#include "editor/recording/PathChooser.h"
#include "ui/InspectorControls.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

// For a .desktop file the first Icon= line of its main group decides: an absolute path is loaded
// directly, and a name is looked up in the icon theme. An empty or unknown name, or a file that
// cannot be opened, ends at the generic executable icon.
QIcon applicationIconForPath(const QString& path) {
  if (path.endsWith(QLatin1String(".desktop"))) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
      bool inEntry = false;
      while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Each group header sets the flag anew, so an Icon= line below "[Desktop Action new]" does
        // not count as the application's icon.
        if (line.startsWith(QLatin1Char('['))) inEntry = line == QLatin1String("[Desktop Entry]");
        if (!inEntry || !line.startsWith(QLatin1String("Icon="))) continue;
        const QString name = line.mid(5).trimmed();
        if (name.isEmpty()) break;
        if (QFileInfo(name).isAbsolute()) return QIcon(name);
        if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
        break;
      }
    }
    // An application whose own icon is missing still looks like one.
    return QIcon::fromTheme(QStringLiteral("application-x-executable"));
  }
  // A path that no longer exists gives a null icon, which refresh tests for before setting it on
  // an item.
  if (!QFileInfo::exists(path)) return {};
  return QFileIconProvider().icon(QFileInfo(path));
}

namespace {

// The list's rounded, separator-coloured outline.
class OutlinedList final : public QListWidget {
 public:
  using QListWidget::QListWidget;
  // Replaces the height of the size hint when set and leaves the width to the base class; the
  // minimum and maximum heights are separate limits.
  std::optional<int> idealHeight;
  QSize sizeHint() const override {
    QSize size = QListWidget::sizeHint();
    if (idealHeight) size.setHeight(*idealHeight);
    return size;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QListWidget::paintEvent(event);
    // In a scroll area the paint event belongs to the viewport, so the painter must open on that.
    // The base class paints first, which puts the outline above the rows.
    QPainter painter(viewport());
    ui::paintRoundedRect(painter, viewport()->rect(), 4, Qt::transparent, ui::SystemColors::separator(palette()));
  }
};

}  // namespace

ApplicationScopeDraftEditor::ApplicationScopeDraftEditor(ApplicationScopeDraftEditorOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  // Has to be filled in before the picker's items are added below, since their titles come from
  // this function.
  if (!m_options.kindTitle) m_options.kindTitle = [](ApplicationScopeDraftKind kind) { return shortTitle(kind); };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(7);

  m_picker = new QComboBox;
  m_picker->setAccessibleName(m_options.pickerTitle);
  m_picker->setObjectName(m_options.pickerAccessibilityIdentifier);
  m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const auto kind : m_options.availableKinds) m_picker->addItem(m_options.kindTitle(kind), int(kind));
  // Sent for a user's choice and not for setCurrentIndex, so setKind does not report a change back
  // to its caller.
  QObject::connect(m_picker, &QComboBox::activated, this, [this](int index) {
    m_kind = ApplicationScopeDraftKind(m_picker->itemData(index).toInt());
    changed();
  });
  auto* pickerRow = new QHBoxLayout;
  pickerRow->setSpacing(8);
  auto* title = new QLabel(m_options.pickerTitle);
  title->setBuddy(m_picker);
  if (m_options.pickerLabelWidth) {
    title->setFixedWidth(*m_options.pickerLabelWidth);
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  pickerRow->addWidget(title);
  pickerRow->addWidget(m_picker);
  pickerRow->addStretch(1);
  column->addLayout(pickerRow);

  m_help = new QLabel;
  m_help->setObjectName(m_options.pickerAccessibilityIdentifier + QStringLiteral("-help"));
  m_help->setFont(ui::captionFont(font()));
  m_help->setWordWrap(true);
  m_help->setTextFormat(Qt::PlainText);
  QPalette secondary = m_help->palette();
  secondary.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(palette()));
  m_help->setPalette(secondary);
  // At most three lines.
  m_help->setMaximumHeight(m_help->fontMetrics().lineSpacing() * 3 + 2);
  m_help->setVisible(m_options.showsHelpText);
  column->addWidget(m_help);

  m_area = new QWidget;
  auto* area = new QVBoxLayout(m_area);
  area->setContentsMargins(0, 0, 0, 0);
  area->setSpacing(4);
  auto* list = new OutlinedList;
  list->idealHeight = m_options.listIdealHeight;
  m_list = list;
  m_list->setObjectName(m_options.listAccessibilityIdentifier);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setIconSize(QSize(16, 16));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setUniformItemSizes(true);
  m_list->setSpacing(1);
  if (m_options.listMinHeight) m_list->setMinimumHeight(*m_options.listMinHeight);
  if (m_options.listMaxHeight) m_list->setMaximumHeight(*m_options.listMaxHeight);
  QObject::connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
    // refresh clears and sets the selection itself. Without this test the clearing would wipe
    // m_selection before it is applied again, and changed() would call refresh from within
    // refresh.
    if (m_refreshing) return;
    const auto items = m_list->selectedItems();
    // The selection is held as a path and not as a row number, so it still fits after the rows are
    // refilled or reordered.
    m_selection = items.isEmpty() ? std::nullopt : std::optional<QString>(items.first()->data(Qt::UserRole).toString());
    changed();
  });
  m_empty = new QLabel(m_options.emptyText, m_list);
  m_empty->setFont(ui::captionFont(font()));
  m_empty->setPalette(secondary);
  m_empty->setAlignment(Qt::AlignCenter);
  // The label lies over the list's viewport; clicks pass through it to the list.
  m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* emptyLayout = new QVBoxLayout(m_list->viewport());
  emptyLayout->addWidget(m_empty);
  area->addWidget(m_list);

  auto* buttons = new QWidget;
  buttons->setFixedWidth(60);
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(0);
  auto makeButton = [&](const char* symbol, const QString& label) {
    auto* button = new QToolButton;
    button->setIcon(ui::symbolIcon(QString::fromLatin1(symbol)));
    button->setIconSize(QSize(12, 12));
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setFixedSize(30, 22);
    buttonRow->addWidget(button);
    return button;
  };
  m_add = makeButton("plus", m_options.addAccessibilityLabel);
  m_remove = makeButton("minus", m_options.removeAccessibilityLabel);
  QObject::connect(m_add, &QToolButton::clicked, this, [this] { addApplication(); });
  QObject::connect(m_remove, &QToolButton::clicked, this, [this] { removeSelectedApplication(); });
  area->addWidget(buttons, 0, Qt::AlignRight);
  column->addWidget(m_area);
  refresh();
}

// Like the other setters, this does not call onChange, so an owner may call it from its own change
// handler without starting a loop.
void ApplicationScopeDraftEditor::setKind(ApplicationScopeDraftKind kind) {
  m_kind = kind;
  refresh();
}

void ApplicationScopeDraftEditor::setAppRows(const std::vector<ApplicationScopeAppRow>& rows) {
  m_rows = rows;
  refresh();
}

void ApplicationScopeDraftEditor::setSelectedApplicationRowPath(const std::optional<QString>& path) {
  m_selection = path;
  refresh();
}

// Assembled from the current fields on each call; the selected row is a matter of the view and is
// not part of it.
ApplicationScopeDraft ApplicationScopeDraftEditor::draft() const {
  ApplicationScopeDraft draft;
  draft.kind = m_kind;
  draft.appRows = m_rows;
  return draft;
}

void ApplicationScopeDraftEditor::changed() {
  // The widgets are updated first, so the owner's handler finds them matching the state. The
  // handler may be unset.
  refresh();
  if (onChange) onChange();
}

void ApplicationScopeDraftEditor::addApplication() {
  const auto path = m_options.chooseApplication ? m_options.chooseApplication()
                                                : choosePath(ChooseFileKind::application, window());
  // A cancelled choice, whether no path or an empty one, leaves rows and selection alone and
  // reports nothing.
  if (!path || path->isEmpty()) return;
  ApplicationScopeDraft edited = draft();
  edited.add(*path);
  m_rows = edited.appRows;
  // The chosen path becomes the selection, so the remove button acts on it straight away.
  m_selection = *path;
  changed();
}

void ApplicationScopeDraftEditor::removeSelectedApplication() {
  const auto removal = ApplicationScopeDraft::removingSelected(m_rows, m_selection);
  // An unchanged row count means that nothing was removed, for instance without a selection; the
  // owner is then not told of a change.
  if (removal.rows.size() == m_rows.size()) return;
  m_rows = removal.rows;
  m_selection = removal.selection;
  changed();
}

void ApplicationScopeDraftEditor::refresh() {
  // Covers the whole update, because refilling and reselecting both make the list emit selection
  // changes.
  m_refreshing = true;
  {
    const QSignalBlocker block(m_picker);
    // A kind that is not among the offered ones is not found; the index is then -1 and the picker
    // shows no choice.
    m_picker->setCurrentIndex(m_picker->findData(int(m_kind)));
  }
  m_help->setText(draft().helpText());
  m_area->setVisible(m_kind != ApplicationScopeDraftKind::all);

  // The items are rebuilt only if the paths differ in number or order, which saves fetching names
  // and icons again on a mere change of selection. The same two paths in swapped order count as
  // different.
  bool sameRows = m_list->count() == int(m_rows.size());
  for (int i = 0; sameRows && i < m_list->count(); ++i) {
    sameRows = m_list->item(i)->data(Qt::UserRole).toString() == m_rows[size_t(i)].path;
  }
  if (!sameRows) {
    m_list->clear();
    for (const auto& row : m_rows) {
      // Passing the list to the constructor appends the item and gives the list ownership of it.
      auto* item = new QListWidgetItem(displayNameForPath(row.path), m_list);
      const QIcon icon = m_options.applicationIcon ? m_options.applicationIcon(row.path) : applicationIconForPath(row.path);
      if (!icon.isNull()) item->setIcon(icon);
      item->setToolTip(row.path);
      // This stored path is what the comparison above, the selection handler and the reselection
      // below read back; the visible text is just a display name.
      item->setData(Qt::UserRole, row.path);
    }
  }
  // The highlight is derived from m_selection each time, since refilled items start out unselected
  // and a setter may have changed the path.
  m_list->clearSelection();
  for (int i = 0; i < m_list->count(); ++i) {
    if (m_selection && m_list->item(i)->data(Qt::UserRole).toString() == *m_selection) {
      m_list->setCurrentRow(i);
      m_list->item(i)->setSelected(true);
    }
  }
  m_empty->setVisible(m_rows.empty());
  m_remove->setEnabled(m_selection.has_value());
  m_refreshing = false;
}

}  // namespace editor
