#pragma once
// The tray icon and its menu, bound to StatusMenuModel: the icon follows the
// engine's state, the menu is validated each time it opens, and its items send
// their commands to the handler the shell gives.
#include <QObject>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <map>
#include <memory>

#include "app/BackupCommands.h"
#include "app/StatusMenuModel.h"

class QMenu;
class QSystemTrayIcon;

class StatusMenu : public QObject {
  Q_OBJECT

 public:
  // Runs a menu command (all but the backup submenu's items).
  using CommandHandler = std::function<void(StatusMenuCommand)>;

  StatusMenu(StatusMenuModel& model, BackupCommands& backups, CommandHandler handler, QObject* parent = nullptr);
  ~StatusMenu() override;

  // Installs the tray icon when there is none.
  void setStatusItem();
  void removeStatusItem();
  bool hasStatusItem() const { return m_trayIcon != nullptr; }
  // Refreshes the status line and the icon.
  void updatePresentation();
  void handleStateNotification(const QString& name);

  QMenu* menu() const { return m_menu.get(); }
  QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
  StatusIcon currentIcon() const { return m_icon; }
  // A new icon of that kind (read from the program's resources).
  static QIcon icon(StatusIcon icon);

  // Rebuilds the menu's items from the model (as the menu does before opening).
  void refreshMenu();

 private:
  void showIcon(StatusIcon icon);
  // The icon the tray shows for a kind: one for the whole run. The tray keeps
  // what it draws under the icon's identity, so a new icon at every change of
  // the engine's state (each leader press) would be drawn and kept anew.
  const QIcon& shownIcon(StatusIcon icon);
  void rebuildAutomaticBackupMenu(QMenu* submenu);

  StatusMenuModel& m_model;
  BackupCommands& m_backups;
  CommandHandler m_handler;
  std::unique_ptr<QMenu> m_menu;
  QPointer<QSystemTrayIcon> m_trayIcon;
  StatusIcon m_icon = StatusIcon::rocketWindow;
  std::map<StatusIcon, QIcon> m_icons;
};
