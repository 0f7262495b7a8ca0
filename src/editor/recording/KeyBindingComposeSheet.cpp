/*
 * Draws a key chip that swaps its name for a delete button while hovered, and runs the modal
 * dialogs that ask for a path. For the chip, enter and leave events go through setHovered(), whose
 * flag also selects the colours in paintEvent(). For paths, choosePath() sends applications to a
 * chooser dialog and the other kinds straight to runFileDialog(), which configures a QFileDialog
 * from pathChooserSpec(). The application chooser can call runFileDialog() too, so its callback
 * ends in the same code. Cancelling gives nullopt.
 */
#include "editor/recording/KeyBindingComposeSheet.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "editor/recording/ApplicationChooserDialog.h"
#include "model/Assertion.h"
#include "model/KeyCodes.h"
#include "store/SharedHelpers.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

// ---- Chip

KeyView::KeyView(int key, std::function<void()> deleteTapped, QWidget* parent)
    : QWidget(parent), m_name(new QLabel(displayString(key), this)), m_delete(new QToolButton(this)) {
  setObjectName(QStringLiteral("key-binding-key-chip-%1").arg(key));
  setToolTip(tr("Click to delete the key"));
  setAttribute(Qt::WA_Hover);
  m_name->setAlignment(Qt::AlignCenter);
  m_name->setTextFormat(Qt::PlainText);
  QFont medium = font();
  medium.setWeight(QFont::Medium);
  m_name->setFont(medium);
  m_delete->setIcon(ui::symbolIcon(QStringLiteral("trash"), ui::SystemColors::red(palette())));
  m_delete->setAccessibleName(tr("Delete key"));
  m_delete->setAutoRaise(true);
  m_delete->setCursor(Qt::PointingHandCursor);
  // The callback is copied into the connection, and an empty one makes the click do nothing.
  connect(m_delete, &QToolButton::clicked, this, [deleteTapped] {
    if (deleteTapped) deleteTapped();
  });
  setHovered(false);
}

// Measured from the name label alone, so hovering doesn't change the hint. Padding is added first
// and the minimum applied after: a 12 by 17 label gives 28 by 25, raised to 34 by 26, while a 40
// wide label gives 56.
QSize KeyView::sizeHint() const {
  return {std::max(34, m_name->sizeHint().width() + 16), std::max(26, m_name->sizeHint().height() + 8)};
}

// Called once from the constructor as well, since that is what hides the delete button at first.
// The update() is needed because the background and border colours depend on m_hovered.
void KeyView::setHovered(bool hovered) {
  m_hovered = hovered;
  // Both stay in place so the chip keeps its size; only one is visible.
  auto setOpacity = [](QWidget* widget, bool visible) {
    widget->setVisible(visible);
  };
  setOpacity(m_name, !hovered);
  setOpacity(m_delete, hovered);
  update();
}

void KeyView::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QWidget::enterEvent(event);
}

void KeyView::leaveEvent(QEvent* event) {
  setHovered(false);
  QWidget::leaveEvent(event);
}

// The children sit in no layout, so they are placed here by hand. Both cover the same area, with
// the button 2 pixels in from each edge so the chip's border stays visible around it.
void KeyView::resizeEvent(QResizeEvent*) {
  m_name->setGeometry(rect());
  m_delete->setGeometry(rect().adjusted(2, 2, -2, -2));
}

void KeyView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& p = palette();
  ui::paintRoundedRect(painter, rect(), 5,
                       m_hovered ? ui::SystemColors::withAlpha(ui::SystemColors::red(p), 0.08)
                                 : ui::SystemColors::textBackground(p),
                       m_hovered ? ui::SystemColors::withAlpha(ui::SystemColors::red(p), 0.5)
                                 : ui::SystemColors::separator(p));
}

// ---- Path choosers

PathChooserSpec pathChooserSpec(ChooseFileKind kind) {
  switch (kind) {
    case ChooseFileKind::file: return {QObject::tr("Choose File"), QDir::homePath(), false, {}, std::nullopt};
    case ChooseFileKind::folder: return {QObject::tr("Choose Folder"), QDir::homePath(), true, {}, std::nullopt};
    case ChooseFileKind::application:
      // The file dialog behind the application chooser's "Other Executable...".
      return {QObject::tr("Choose Executable"), QStringLiteral("/usr/bin"), false, {}, std::nullopt};
    case ChooseFileKind::appleScript: {
      // The same folder serves as the starting point and as the location named in the message, so
      // the two can't disagree.
      const QString folder = FileHelper::getApplicationScriptsDirectoryURL();
      return {QObject::tr("Choose AppleScript"), folder, false,
              QObject::tr("Compiled scripts (*.scpt *.scptd *.applescript);;All files (*)"),
              QObject::tr("AppleScript files must be in %1").arg(folder)};
    }
    case ChooseFileKind::executableFile:
      return {QObject::tr("Choose Executable File"), QStringLiteral("/"), false, {}, std::nullopt};
  }
  // Reached only for a value outside the enum; the switch has no default, which lets the compiler
  // warn when a new kind is not handled.
  return {};
}

namespace {

std::optional<QString> runFileDialog(ChooseFileKind kind, QWidget* parent,
                                     const std::function<void(QFileDialog&)>& prepare) {
  const PathChooserSpec spec = pathChooserSpec(kind);
  QFileDialog dialog(parent, spec.title, spec.startFolder);
  dialog.setObjectName(QStringLiteral("key-binding-path-chooser"));
  // The message below is added to the grid layout of Qt's own dialog, which a native dialog would
  // not offer.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(spec.choosesFolders ? QFileDialog::Directory : QFileDialog::ExistingFile);
  if (spec.choosesFolders) dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (!spec.nameFilter.isEmpty()) dialog.setNameFilter(spec.nameFilter);
  // Added to the existing filter rather than replacing it, so hidden entries show up besides the
  // usual ones.
  dialog.setFilter(dialog.filter() | QDir::Hidden);
  dialog.setLabelText(QFileDialog::Accept, QObject::tr("Choose"));
  dialog.setLabelText(QFileDialog::FileName, QObject::tr("Choose:"));
  if (spec.message) {
    // The message stands over the panel's contents.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      auto* message = new QLabel(*spec.message, &dialog);
      message->setObjectName(QStringLiteral("key-binding-path-chooser-message"));
      message->setWordWrap(true);
      // rowCount() is the first unused row, so the label spans all columns without displacing the
      // dialog's own widgets.
      grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
  }
  // Runs after all settings are applied, so it sees the final dialog and can still change it, and
  // before exec() blocks.
  if (prepare) prepare(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  // An accepted dialog without a selection is reported, then treated like a cancelled one.
  if (files.isEmpty()) {
    reportSoftAssertion(QStringLiteral("failed to get the url chosen by users"), QStringLiteral(__FILE__), __LINE__);
    return std::nullopt;
  }
  return QFileInfo(files.first()).absoluteFilePath();
}

}  // namespace

std::optional<QString> choosePath(ChooseFileKind kind, QWidget* parent,
                                  const std::function<void(QFileDialog&)>& prepare) {
  if (kind != ChooseFileKind::application) return runFileDialog(kind, parent, prepare);
  const std::shared_ptr<platform::InstalledApplications> source = platform::installedApplications();
  // The callback needs the chooser as parent, but is built before the chooser exists. It therefore
  // captures this pointer by reference, and the pointer is filled in before exec() can trigger the
  // callback.
  ApplicationChooserDialog* chooser = nullptr;
  ApplicationChooserDialog dialog(
      source ? source->applications() : std::vector<platform::InstalledApplication>{},
      [&]() { return runFileDialog(ChooseFileKind::application, chooser, prepare); }, parent);
  chooser = &dialog;
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.chosenPath();
}

}  // namespace editor
