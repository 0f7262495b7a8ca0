/*
 * Builds the editing sheet: two boxed lists of applications with a button on each line, and the
 * dialog that hosts them. Every edit goes the same way: a click changes m_list, then refresh()
 * rebuilds the lines from it, so the widgets hold no state of their own that could drift from the
 * list. Lines are replaced while one of their own handlers may still be running, which is why old
 * contents are deleted later and handlers carry copies of their row. The store is written when
 * Done hands the paths to the dialog, which saves first and closes after.
 */
#include "settings/DisabledApplicationsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/EditorText.h"
#include "editor/recording/PathChooser.h"
#include "store/ConfigurationStore.h"
#include "ui/InspectorControls.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace settings {

namespace {

constexpr int kBoxCornerRadius = 7;
constexpr int kSheetPadding = DisabledApplicationsView::sheetPadding;

// Starts from the widget's own palette so that its other colours stay. WindowText is the role that
// QLabel and MiddleElidedLabel both draw their text with.
void setSecondary(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(palette));
  widget->setPalette(palette);
}

// One line of text shortened in its middle to the width it gets.
class MiddleElidedLabel final : public QWidget {
 public:
  MiddleElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    // With Ignored the layout may give the label any width, so a long path is shortened and does
    // not force the sheet wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()}; }
  QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
  QString text() const { return m_text; }

 protected:
  // The text is shortened here, from the current width, so a resize needs no extra step and text()
  // still returns the full path.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()));
  }

 private:
  QString m_text;
};

// The icon, the display name and the path of one application.
QWidget* applicationRowView(const DisabledApplicationRow& row, QWidget* parent) {
  auto* view = new QWidget(parent);
  const QString name = editor::displayNameForPath(row.path);
  view->setAccessibleName(name + QStringLiteral(", ") + row.path);
  auto* layout = new QHBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // A row whose icon is null gets no placeholder: its texts start at the left edge of the row.
  if (!row.icon.isNull()) {
    auto* icon = new QLabel(view);
    // The pixmap is requested for the screen's pixel ratio, so at a ratio of 2 it may hold 32 by
    // 32 pixels; the fixed size and scaled contents keep it at 16 by 16 on screen.
    icon->setPixmap(row.icon.pixmap(QSize(16, 16), view->devicePixelRatioF()));
    icon->setFixedSize(16, 16);
    icon->setScaledContents(true);
    layout->addWidget(icon, 0, Qt::AlignTop);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* title = new QLabel(name, view);
  title->setObjectName(QStringLiteral("disabled-application-name"));
  title->setTextFormat(Qt::PlainText);
  auto* path = new MiddleElidedLabel(row.path, view);
  path->setObjectName(QStringLiteral("disabled-application-path"));
  path->setFont(ui::captionFont(view->font()));
  setSecondary(path);
  texts->addWidget(title);
  texts->addWidget(path);
  layout->addLayout(texts, 1);
  return view;
}

// One line of a list box: the application, its action button, the selection tint.
class ApplicationListLine final : public QWidget {
 public:
  ApplicationListLine(const DisabledApplicationRow& row, bool isSelected, bool selectsRows, QWidget* parent)
      : QWidget(parent), m_isSelected(isSelected), m_selectsRows(selectsRows) {
    setToolTip(row.path);
    // Makes the full path readable from outside, since this class is local to the file and the
    // visible path may be shortened.
    setProperty("applicationPath", row.path);
  }
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_isSelected) return;
    QPainter painter(this);
    painter.fillRect(rect(), ui::SystemColors::withAlpha(ui::SystemColors::accent(palette()), 0.16));
  }
  void mousePressEvent(QMouseEvent* event) override {
    // onTap ends in a refresh that takes this line out of the box. The base call below is still
    // valid because setContents() deletes the old lines later, from the event loop.
    if (event->button() == Qt::LeftButton && m_selectsRows && onTap) onTap();
    QWidget::mousePressEvent(event);
  }

 private:
  bool m_isSelected;
  bool m_selectsRows;
};

// The separator stroke over a list box, drawn on top of its lines.
class BoxOutline final : public QWidget {
 public:
  // The outline covers the whole box, so without this attribute it would take the clicks meant for
  // the lines and buttons below it.
  explicit BoxOutline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    ui::paintRoundedRect(painter, rect(), kBoxCornerRadius, Qt::transparent, ui::SystemColors::separator(palette()));
  }
};

// A rounded box in the control background; its contents are clipped to it.
class ApplicationListBox final : public QWidget {
 public:
  ApplicationListBox(int minHeight, QWidget* parent) : QWidget(parent) {
    setMinimumSize(420, minHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The outline is a plain child outside the layout; resizeEvent() gives it its size.
    m_outline = new BoxOutline(this);
  }

  // Replaces what the box shows. The old contents go later: a line's own
  // button may be the one that asked for the change.
  void setContents(QWidget* contents) {
    // Leaving the parent also takes the old contents out of the layout at once, so old and new
    // never share the box while the deletion is pending.
    if (m_contents) {
      m_contents->hide();
      m_contents->setParent(nullptr);
      m_contents->deleteLater();
    }
    m_contents = contents;
    layout()->addWidget(contents);
    // The new contents need a mask even when the box keeps its size and no resize event follows.
    // As the newest child they also lie on top, so the outline has to be raised over them again.
    updateMask();
    m_outline->raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    ui::paintRoundedRect(painter, rect(), kBoxCornerRadius, ui::SystemColors::controlBackground(palette()),
                         Qt::transparent);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    m_outline->setGeometry(rect());
    updateMask();
  }

 private:
  // The mask is in the contents' own coordinates but is computed from the box's rectangle. The two
  // agree because the layout has no margins and the contents fill the box from its top left
  // corner; with a margin the rounding would sit in the wrong place.
  void updateMask() {
    if (!m_contents) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kBoxCornerRadius, kBoxCornerRadius);
    m_contents->setMask(QRegion(path.toFillPolygon().toPolygon()));
  }

  QPointer<QWidget> m_contents;
  BoxOutline* m_outline;
};

// Puts a small heading over the box. The layout makes the box a child of the new widget, so hiding
// the section hides heading and box together, and the stretch gives spare height to the box.
QWidget* section(const QString& title, QWidget* box, QWidget* parent) {
  auto* widget = new QWidget(parent);
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* label = new QLabel(title, widget);
  QFont font = ui::captionFont(label->font());
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  setSecondary(label);
  layout->addWidget(label);
  layout->addWidget(box, 1);
  return widget;
}

}  // namespace

// m_list takes its icon provider from m_options, because `options` has already been moved from.
// This relies on m_options being declared before m_list in the class, as members are initialized
// in that order.
DisabledApplicationsView::DisabledApplicationsView(const QStringList& paths, const QStringList& suggestedPaths,
                                                   Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_list(paths, suggestedPaths, m_options.icon) {
  setObjectName(QStringLiteral("disabled-applications-sheet"));
  // The sheet holds the focus when it opens: a screen reader names it.
  setAccessibleName(tr("Disabled Applications"));

  m_disabledBox = new ApplicationListBox(140, this);
  m_disabledBox->setObjectName(QStringLiteral("disabled-applications-list"));
  m_suggestionsBox = new ApplicationListBox(171, this);
  m_suggestionsBox->setObjectName(QStringLiteral("recent-applications-list"));
  m_suggestionsSection = section(tr("Recent Applications"), m_suggestionsBox, this);

  auto* group = new QWidget(this);
  // Two buttons of 30 without spacing fill exactly 60; a third button would need a wider group.
  group->setFixedWidth(60);
  auto* groupLayout = new QHBoxLayout(group);
  groupLayout->setContentsMargins(0, 0, 0, 0);
  groupLayout->setSpacing(0);
  auto makeButton = [&](const char* symbol, const QString& label) {
    auto* button = new QToolButton(group);
    button->setIcon(ui::symbolIcon(QString::fromLatin1(symbol)));
    button->setIconSize(QSize(12, 12));
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setFixedSize(30, 22);
    groupLayout->addWidget(button);
    return button;
  };
  m_add = makeButton("plus", tr("Add disabled application"));
  m_remove = makeButton("minus", tr("Remove disabled application"));
  m_done = new QPushButton(tr("Done"), this);
  // As the dialog's default button, Done answers Return while no other button has the focus.
  m_done->setDefault(true);

  auto* bar = new QHBoxLayout;
  bar->addWidget(group, 0, Qt::AlignVCenter);
  bar->addStretch(1);
  bar->addWidget(m_done, 0, Qt::AlignVCenter);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  layout->addWidget(section(tr("Disabled Applications"), m_disabledBox, this), 1);
  layout->addWidget(m_suggestionsSection, 1);
  layout->addLayout(bar);

  connect(m_add, &QToolButton::clicked, this, &DisabledApplicationsView::addFromOpenPanel);
  connect(m_remove, &QToolButton::clicked, this, &DisabledApplicationsView::removeSelected);
  connect(m_done, &QPushButton::clicked, this, [this] {
    if (done) done(m_list.pathsToSave());
  });
  // Comes last because it fills both boxes, shows or hides the suggestions section and sets the
  // state of the remove button, all of which must exist by then.
  refresh();
}

// The dialog adds its padding of 20 on each side, so the view asks for 460 - 40 = 420 by 420 - 40
// = 380. expandedTo() takes the larger value in each direction, so a layout that needs more still
// gets it.
QSize DisabledApplicationsView::minimumSizeHint() const {
  return QWidget::minimumSizeHint().expandedTo(QSize(460 - 2 * kSheetPadding, 420 - 2 * kSheetPadding));
}

void DisabledApplicationsView::addFromOpenPanel() {
  const std::optional<QString> path = m_options.chooseApplication
                                          ? m_options.chooseApplication()
                                          : editor::choosePath(editor::ChooseFileKind::application, window());
  // A cancelled chooser gives no value; an empty path is treated the same way, and the list and
  // its selection stay as they were.
  if (!path || path->isEmpty()) return;
  m_list.addChosenPath(*path);
  refresh();
}

void DisabledApplicationsView::selectApplication(const QString& path) {
  m_list.select(path);
  refresh();
}

// The "−" button is enabled only while a row is selected. A direct caller has to see to that
// itself, as the list asserts softly when nothing is selected.
void DisabledApplicationsView::removeSelected() {
  m_list.removeSelectedApplicationRow();
  refresh();
}

// Has to follow each change of m_list, since the boxes do not watch it. It rebuilds the lines from
// scratch and may be called from a handler of a line it replaces.
void DisabledApplicationsView::refresh() {
  fillBox(m_disabledBox, m_list.applicationRows(), tr("No disabled applications"), QStringLiteral("minus.circle"),
          tr("Remove"), true, [this](const DisabledApplicationRow& row) {
            // This `row` is the copy held by the button's connection, not an element of the list's
            // vector, so its path stays valid while the list removes the element.
            m_list.removeApplicationRow(row.path);
            refresh();
          });
  const auto& suggestions = m_list.suggestedDisabledApplicationRows();
  // With no suggestions left the whole section goes, heading included, and the disabled list gets
  // its room. Its box is then not refilled, which is why no text for an empty box is passed below.
  m_suggestionsSection->setVisible(!suggestions.empty());
  if (!suggestions.empty()) {
    fillBox(m_suggestionsBox, suggestions, {}, QStringLiteral("plus.circle"), tr("Add"), false,
            [this](const DisabledApplicationRow& row) {
              m_list.addApplicationRow(row);
              refresh();
            });
  }
  m_remove->setEnabled(m_list.selectedApplicationRowPath().has_value());
}

// `box` must be an ApplicationListBox, as the cast is unchecked; the header holds plain QWidget
// pointers because that type is local to this file. `action` is copied into each button's
// connection and so may be a temporary. `selectsRows` decides both whether a line can be tinted
// and whether it reacts to taps.
void DisabledApplicationsView::fillBox(QWidget* box, const std::vector<DisabledApplicationRow>& rows,
                                       const QString& emptyText, const QString& actionSymbol,
                                       const QString& actionPrefix, bool selectsRows,
                                       const std::function<void(const DisabledApplicationRow&)>& action) {
  auto* listBox = static_cast<ApplicationListBox*>(box);
  if (rows.empty()) {
    // Made without a parent, like the scroll area below: setContents() puts it into the box's
    // layout, which gives it one.
    auto* empty = new QLabel(emptyText);
    empty->setObjectName(QStringLiteral("disabled-applications-empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setFont(ui::captionFont(font()));
    setSecondary(empty);
    listBox->setContents(empty);
    return;
  }
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // The lines follow the width of the viewport, so long paths are shortened to fit and no
  // horizontal scrolling is needed.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* lines = new QWidget;
  lines->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(lines);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto& selected = m_list.selectedApplicationRowPath();
  for (size_t i = 0; i < rows.size(); ++i) {
    const DisabledApplicationRow& row = rows[i];
    // Dividers stand only between lines: three rows get two, a single row none.
    if (i > 0) {
      auto* divider = new QWidget(lines);
      divider->setFixedHeight(1);
      divider->setAutoFillBackground(true);
      QPalette palette = divider->palette();
      palette.setColor(QPalette::Window, ui::SystemColors::separator(palette));
      divider->setPalette(palette);
      auto* indent = new QHBoxLayout;
      // 32 is the line's margin of 8, the icon's 16 and the spacing of 8, so the divider starts
      // where the texts of a row with an icon start. Change it along with those values.
      indent->setContentsMargins(32, 0, 0, 0);
      indent->addWidget(divider);
      column->addLayout(indent);
    }
    // An empty selection equals no path, so nothing is tinted then. The comparison is by path, so
    // rows that repeat the selected path are tinted together.
    auto* line = new ApplicationListLine(row, selectsRows && selected == row.path, selectsRows, lines);
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(8, 6, 8, 6);
    lineLayout->setSpacing(8);
    lineLayout->addWidget(applicationRowView(row, line), 1, Qt::AlignTop);
    auto* button = new QToolButton(line);
    button->setAutoRaise(true);
    button->setIcon(ui::symbolIcon(actionSymbol, QPalette::WindowText));
    button->setIconSize(QSize(16, 16));
    button->setAccessibleName(actionPrefix + QLatin1Char(' ') + editor::displayNameForPath(row.path));
    button->setToolTip(button->accessibleName());
    // The button can be reached with Tab, but a click does not move the focus to it, as the
    // click's action is about to replace it.
    button->setFocusPolicy(Qt::TabFocus);
    lineLayout->addWidget(button, 0, Qt::AlignTop);
    // `row` refers into the list's vector, which later edits change, so the closures keep copies
    // of what they need.
    const QString path = row.path;
    if (selectsRows) {
      line->onTap = [this, path] { selectApplication(path); };
    }
    connect(button, &QToolButton::clicked, this, [action, row] { action(row); });
    column->addWidget(line);
  }
  // Takes up the spare height, so that a few lines stay together at the top of the box.
  column->addStretch(1);
  // The layout is complete before the widget is handed over; a layout added to it afterwards would
  // not be taken into account for its size.
  scroll->setWidget(lines);
  listBox->setContents(scroll);
}

// Calls configuration() once and passes the result on, so that the paths and the suggestions
// cannot come from two different states of the store.
DisabledApplicationsEditorDialog::DisabledApplicationsEditorDialog(ConfigurationStore& store, QWidget* parent,
                                                                   DisabledApplicationsView::Options options)
    : DisabledApplicationsEditorDialog(store, store.configuration(), parent, std::move(options)) {}

DisabledApplicationsEditorDialog::DisabledApplicationsEditorDialog(ConfigurationStore& store,
                                                                   const AppConfiguration& configuration,
                                                                   QWidget* parent,
                                                                   DisabledApplicationsView::Options options)
    : DisabledApplicationsEditorDialog(store, configuration.disabledApplications,
                                       configuration.suggestedDisabledApplicationPaths, parent, std::move(options)) {}

DisabledApplicationsEditorDialog::DisabledApplicationsEditorDialog(ConfigurationStore& store, const QStringList& paths,
                                                                   const QStringList& suggestedPaths, QWidget* parent,
                                                                   DisabledApplicationsView::Options options)
    : QDialog(parent) {
  setObjectName(QStringLiteral("disabled-applications-editor"));
  setWindowTitle(tr("Disabled Applications"));
  // Blocks input to the parent window while the sheet is open, but not to unrelated windows of the
  // application.
  setWindowModality(Qt::WindowModal);
  m_view = new DisabledApplicationsView(paths, suggestedPaths, std::move(options), this);
  // Lets the view hold the focus without becoming a stop in the Tab order.
  m_view->setFocusPolicy(Qt::ClickFocus);
  // The sheet closes whatever the saves reported (the store reports its own failures).
  m_view->done = [this, &store](const QStringList& chosen) {
    DisabledApplicationsList::save(store, chosen);
    accept();
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
  layout->addWidget(m_view);
}


void DisabledApplicationsEditorDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // No control starts focused: the sheet's content holds the focus (Tab
  // reaches the controls, Return presses Done), also once the window is active.
  m_view->setFocus(Qt::OtherFocusReason);
  // Runs once control is back in the event loop. With the dialog as its context, the call is
  // dropped if the dialog is destroyed before that.
  QTimer::singleShot(0, this, [this] { m_view->setFocus(Qt::OtherFocusReason); });
}

}  // namespace settings
