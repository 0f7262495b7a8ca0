/*
 * Builds the tray icon's menu from the model's items and passes the chosen commands on. The menu
 * lives as long as this object, while the tray icon comes and goes, so code that touches the icon
 * first tests for it. State notifications either install or remove the tray icon or change its
 * picture.
 */
#include "app/StatusMenu.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

StatusMenu::StatusMenu(StatusMenuModel& model, BackupCommands& backups, CommandHandler handler, QObject* parent)
    : QObject(parent), m_model(model), m_backups(backups), m_handler(std::move(handler)), m_menu(new QMenu) {
  m_menu->setObjectName(QStringLiteral("status-menu"));
  // Validated every time it opens, as the titles follow the preferences.
  connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { refreshMenu(); });
  // Filled at once, so updatePresentation finds the status line even before the menu has been
  // opened.
  refreshMenu();
  m_icon = m_model.normalIcon();
}

// Members are destroyed before QObject deletes its children: without this call the tray icon would
// outlive its menu.
StatusMenu::~StatusMenu() { removeStatusItem(); }

QIcon StatusMenu::icon(StatusIcon icon) {
  return QIcon(QStringLiteral(":/icons/%1.svg").arg(statusIconName(icon)));
}

const QIcon& StatusMenu::shownIcon(StatusIcon kind) {
  auto it = m_icons.find(kind);
  // References into a std::map survive later insertions, so the returned one stays good while
  // other kinds are added.
  if (it == m_icons.end()) it = m_icons.emplace(kind, icon(kind)).first;
  return it->second;
}

void StatusMenu::setStatusItem() {
  if (m_trayIcon) return;
  m_trayIcon = new QSystemTrayIcon(this);
  m_trayIcon->setToolTip(QStringLiteral("Orvane"));
  m_trayIcon->setContextMenu(m_menu.get());
  m_icon = m_model.normalIcon();
  m_trayIcon->setIcon(shownIcon(m_icon));
  // A left click opens the same menu, as a menu-bar item would.
  connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger && m_trayIcon && !m_menu->isVisible()) {
      // Where the tray does not tell its position the geometry is invalid, and the menu opens at
      // the pointer instead.
      m_menu->popup(m_trayIcon->geometry().isValid() ? m_trayIcon->geometry().bottomLeft() : QCursor::pos());
    }
  });
  m_trayIcon->show();
}

void StatusMenu::removeStatusItem() {
  if (!m_trayIcon) return;
  m_trayIcon->hide();
  m_trayIcon->setContextMenu(nullptr);
  // The QPointer becomes null with the deletion, so hasStatusItem turns false and setStatusItem
  // can install a new icon.
  delete m_trayIcon.data();
}

void StatusMenu::showIcon(StatusIcon newIcon) {
  // Remembered even without a tray icon, so currentIcon follows the engine's state while the icon
  // is hidden.
  m_icon = newIcon;
  if (!m_trayIcon) return;
  const QIcon& shown = shownIcon(newIcon);
  // The same icon again is no change: the tray would only draw it once more.
  if (m_trayIcon->icon().cacheKey() != shown.cacheKey()) m_trayIcon->setIcon(shown);
}

void StatusMenu::updatePresentation() {
  const auto actions = m_menu->actions();
  // The first action is the status line because refreshMenu keeps the order of the model's items,
  // which starts with it.
  if (!actions.isEmpty()) actions.first()->setText(m_model.statusLineTitle());
  showIcon(m_model.normalIcon());
}

void StatusMenu::handleStateNotification(const QString& name) {
  // An optional holding false means hide, so presence is tested before the value.
  if (auto visible = StatusMenuModel::trayIconVisibilityChange(name)) {
    if (*visible) {
      setStatusItem();
    } else {
      removeStatusItem();
    }
    return;
  }
  if (auto newIcon = m_model.iconForNotification(name)) showIcon(*newIcon);
}

void StatusMenu::refreshMenu() {
  m_menu->clear();
  for (const StatusMenuItem& item : m_model.items()) {
    if (item.isSeparator) {
      m_menu->addSeparator();
      continue;
    }
    if (item.hasSubmenu) {
      QMenu* submenu = m_menu->addMenu(item.title);
      submenu->setObjectName(QStringLiteral("restore-automatic-backup-menu"));
      connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { rebuildAutomaticBackupMenu(submenu); });
      rebuildAutomaticBackupMenu(submenu);
      continue;
    }
    QAction* action = m_menu->addAction(item.title);
    action->setEnabled(item.enabled);
    action->setCheckable(item.checkable);
    action->setChecked(item.checked);
    if (!item.shortcut.isEmpty()) {
      action->setShortcut(QKeySequence(item.shortcut));
      action->setShortcutVisibleInContextMenu(true);
    }
    // Copied because the item belongs to the loop's temporary list, which is gone when the action
    // is triggered.
    const StatusMenuCommand command = item.command;
    if (command != StatusMenuCommand::none) {
      connect(action, &QAction::triggered, this, [this, command] {
        // The pre-release switch is the model's own; everything else is the shell's.
        if (command == StatusMenuCommand::toggleAllowBetaUpdates) {
          m_model.toggleAllowBetaUpdates();
        } else if (m_handler) {
          m_handler(command);
        }
      });
    }
  }
}

void StatusMenu::rebuildAutomaticBackupMenu(QMenu* submenu) {
  submenu->clear();
  for (const auto& item : m_backups.automaticBackupItems()) {
    QAction* action = submenu->addAction(item.title);
    // An entry without a path has nothing to restore: it stays visible but disabled and gets no
    // connection.
    action->setEnabled(item.enabled && item.path.has_value());
    if (item.path) {
      connect(action, &QAction::triggered, this, [this, item] { m_backups.restoreAutomaticBackup(item); });
    }
  }
}
