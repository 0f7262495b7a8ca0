/*
 * Lets the user pick an application from a searchable list or name another executable. Typing runs
 * filter, which hides rows rather than removing them, moves the current row to a visible one and
 * keeps the Choose button in step. Both ways of choosing set m_chosen before they accept the
 * dialog, so the path is there for the caller afterwards. The search field keeps the focus while
 * the arrow keys move through the list.
 */
#include "editor/recording/ApplicationChooserDialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

// An application's own colours also on the selected row (the style would
// tint a selected icon with the highlight).
QIcon untinted(const QIcon& icon) {
  if (icon.isNull()) return icon;
  // One picture serves both modes, so the style has no tinted one to make for the selected row. At
  // 64 pixels it is twice the list's icon size, which leaves detail for a high-density screen.
  const QPixmap pixmap = icon.pixmap(QSize(64, 64));
  QIcon result;
  result.addPixmap(pixmap, QIcon::Normal);
  result.addPixmap(pixmap, QIcon::Selected);
  return result;
}

QIcon applicationIcon(const QString& iconName) {
  // Tried in order: an existing file by its absolute path, a theme icon by name, the theme's
  // generic executable, then the built-in symbol.
  if (QFileInfo(iconName).isAbsolute() && QFileInfo::exists(iconName)) return QIcon(iconName);
  if (!iconName.isEmpty() && QIcon::hasThemeIcon(iconName)) return QIcon::fromTheme(iconName);
  // An application whose own icon is missing still looks like one, also on a
  // desktop without an icon theme.
  const QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
  return generic.isNull() ? ui::symbolIcon(QStringLiteral("app"), QPalette::WindowText) : generic;
}

}  // namespace

bool applicationMatchesSearch(const platform::InstalledApplication& application, const QString& query) {
  const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // A query of spaces alone has no words and so matches everything, like an empty one.
  if (words.isEmpty()) return true;
  // The line breaks keep a word from matching across two fields. With the name "Text" and the
  // generic name "Editor", "edit text" matches but "texteditor" does not.
  const QString haystack = QStringList{application.name, application.genericName, application.keywords.join(' '),
                                       QFileInfo(application.executable).fileName(),
                                       QFileInfo(application.path).completeBaseName()}
                               .join(QLatin1Char('\n'));
  for (const QString& word : words) {
    if (!haystack.contains(word, Qt::CaseInsensitive)) return false;
  }
  return true;
}

ApplicationChooserDialog::ApplicationChooserDialog(std::vector<platform::InstalledApplication> applications,
                                                   std::function<std::optional<QString>()> chooseExecutable,
                                                   QWidget* parent)
    : QDialog(parent), m_applications(std::move(applications)), m_chooseExecutable(std::move(chooseExecutable)) {
  setObjectName(QStringLiteral("application-chooser"));
  setWindowTitle(tr("Choose Application"));
  setWindowModality(Qt::WindowModal);

  m_search = new QLineEdit(this);
  m_search->setObjectName(QStringLiteral("application-chooser-search"));
  m_search->setPlaceholderText(tr("Search applications"));
  m_search->setAccessibleName(tr("Search applications"));
  m_search->setClearButtonEnabled(true);
  // The filter sees the field's key presses before the field does; eventFilter passes some of them
  // to the list.
  m_search->installEventFilter(this);

  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("application-chooser-list"));
  m_list->setAccessibleName(tr("Applications"));
  m_list->setIconSize(QSize(32, 32));
  m_list->setUniformItemSizes(true);
  m_list->setSpacing(1);
  // Row i of the list is m_applications[i], and filter looks applications up by that index.
  // Sorting, inserting or removing rows in the list alone would hide the wrong ones.
  for (const platform::InstalledApplication& application : m_applications) {
    auto* item = new QListWidgetItem(untinted(applicationIcon(application.iconName)), application.name, m_list);
    // The path travels with the row, as two applications may share a name; chooseCurrent reads it
    // back.
    item->setData(Qt::UserRole, application.path);
    const QString detail = application.genericName.isEmpty()
                               ? application.path
                               : application.genericName + QLatin1Char('\n') + application.path;
    item->setToolTip(detail);
  }

  m_empty = new QLabel(this);
  m_empty->setObjectName(QStringLiteral("application-chooser-empty"));
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setWordWrap(true);
  QPalette palette = m_empty->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(palette));
  m_empty->setPalette(palette);

  m_other = new QPushButton(tr("Other Executable..."), this);
  m_other->setObjectName(QStringLiteral("application-chooser-other"));
  // In a dialog a push button is auto-default and would take Return when focused. With that off
  // here and on Cancel, Choose remains the default button.
  m_other->setAutoDefault(false);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  cancel->setAutoDefault(false);
  m_choose = new QPushButton(tr("Choose"), this);
  m_choose->setObjectName(QStringLiteral("application-chooser-choose"));
  m_choose->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_other);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(m_choose);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(10);
  layout->addWidget(m_search);
  layout->addWidget(m_list, 1);
  // The list and this label have the same stretch and take turns in one place: filter shows
  // exactly one of them.
  layout->addWidget(m_empty, 1);
  layout->addLayout(buttons);
  resize(440, 520);

  connect(m_search, &QLineEdit::textChanged, this, &ApplicationChooserDialog::filter);
  connect(m_list, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* current) { m_choose->setEnabled(current && !current->isHidden()); });
  connect(m_list, &QListWidget::itemActivated, this, [this] { chooseCurrent(); });
  connect(m_choose, &QPushButton::clicked, this, &ApplicationChooserDialog::chooseCurrent);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_other, &QPushButton::clicked, this, &ApplicationChooserDialog::chooseOtherExecutable);
  // No text has changed yet, so the first pass is run by hand. It needs every widget above to
  // exist, and it selects the first row and settles which of list and label is visible.
  filter(QString());
  m_search->setFocus();
}

QStringList ApplicationChooserDialog::shownNames() const {
  QStringList names;
  for (int i = 0; i < m_list->count(); ++i) {
    if (!m_list->item(i)->isHidden()) names << m_list->item(i)->text();
  }
  return names;
}

void ApplicationChooserDialog::filter(const QString& query) {
  QListWidgetItem* first = nullptr;
  for (int i = 0; i < m_list->count(); ++i) {
    const bool matches = applicationMatchesSearch(m_applications[static_cast<size_t>(i)], query);
    m_list->item(i)->setHidden(!matches);
    if (matches && !first) first = m_list->item(i);
  }
  // The best guess is ready for Return: the first match.
  QListWidgetItem* current = m_list->currentItem();
  // A current row that still matches is kept. With Alpha current and Beta below it, typing "be"
  // moves to Beta, and clearing the field leaves Beta current. When nothing matches, `first` is
  // null and the current row is cleared.
  if (!current || current->isHidden()) m_list->setCurrentItem(first);
  if (first) m_list->scrollToItem(m_list->currentItem());
  // Set here as well as on a change of row: with no applications the current row never changes, so
  // that signal would not disable the button.
  m_choose->setEnabled(first != nullptr);
  const bool none = first == nullptr;
  m_list->setVisible(!none);
  m_empty->setVisible(none);
  m_empty->setText(m_applications.empty() ? tr("No installed applications were found.")
                                          : tr("No application matches \u201c%1\u201d.").arg(query.trimmed()));
}

void ApplicationChooserDialog::chooseCurrent() {
  QListWidgetItem* current = m_list->currentItem();
  // Without a visible current row the dialog stays open and nothing is chosen.
  if (!current || current->isHidden()) return;
  m_chosen = current->data(Qt::UserRole).toString();
  accept();
}

void ApplicationChooserDialog::chooseOtherExecutable() {
  if (!m_chooseExecutable) return;
  const std::optional<QString> path = m_chooseExecutable();
  // A cancelled or empty answer returns to the open dialog, so the user can still pick from the
  // list.
  if (!path || path->isEmpty()) return;
  m_chosen = *path;
  accept();
}

bool ApplicationChooserDialog::eventFilter(QObject* watched, QEvent* event) {
  // Up and Down in the search field walk the list; the field keeps the focus.
  if (watched == m_search && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
      // A fresh event without modifiers makes Shift+Down move like plain Down. sendEvent delivers
      // it before returning, so it can live on the stack.
      QKeyEvent forwarded(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(m_list, &forwarded);
      // Returning true keeps the key from the field too.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace editor
