/*
 * Builds small configurations whose URLs serve as fingerprints, moves raw bytes in and out of
 * files, and records what a store would have shown the user. A test writes a file, drives a store,
 * then compares urls() of the two sides. RecordingHooks takes the place of the installed error
 * hooks while it lives; its lists share one mutex, so a hook may run on another thread than the
 * test's.
 */
#pragma once
// Shared fixtures of the configuration-store tests: rows and configurations,
// a temporary folder, and hooks that record what the stores report.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/AtomicFile.h"
#include "model/AppConfiguration.h"
#include "store/ConfigurationErrorReporting.h"
#include "support/Unprivileged.h"

namespace storetest {

inline FlatKeysAndActionRow makeRow(std::vector<int> keys, const QString& url) {
  FlatKeysAndActionRow row;
  row.keys = std::move(keys);
  row.action = Action(Action::Kind::OpenURL{url, std::nullopt, std::nullopt, std::nullopt});
  return row;
}

// Each row has its own keys: row 0 gets {0, 11, 0}, row 19 {0, 30, 0}, and row 20 goes on with {0,
// 11, 1}. The URL is the tag and the row number, so the tag "file-" gives file-0, file-1, file-2.
// Configurations with different tags use the same keys and differ in their URLs alone.
inline AppConfiguration makeConfiguration(const QString& tag, int rows = 3) {
  std::vector<FlatKeysAndActionRow> list;
  for (int i = 0; i < rows; ++i) list.push_back(makeRow({0, 11 + (i % 20), i / 20}, tag + QString::number(i)));
  AppConfiguration configuration;
  configuration.setBindings(list);
  return configuration;
}

// The URLs of a configuration's rows, in order: what tells two configurations apart.
inline QStringList urls(const AppConfiguration& configuration) {
  QStringList out;
  for (const auto& row : configuration.bindings()) {
    // Rows with another kind of action are skipped, so the list can be shorter than the bindings.
    if (const auto* open = row.action.kind.getIf<Action::Kind::OpenURL>()) out.append(open->url);
  }
  return out;
}

// A file that cannot be read gives the same empty array as an empty file.
inline QByteArray readAll(const QString& path) { return common::readFile(path).value_or(QByteArray()); }

inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  // Truncating in place, not replacing by a rename, leaves a symbolic link and the file's
  // permissions as they are.
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(bytes);
}

struct RecordedNotification {
  QString title;
  QString body;
  Action::Kind::NotificationClickAction click;
  bool hasFallback = false;
};

// Installs recording hooks for the lifetime of the object.
class RecordingHooks {
 public:
  explicit RecordingHooks(bool notificationsAllowed = true) {
    ConfigurationStoreRuntimeErrorHooks hooks;
    hooks.showNotification = [this, notificationsAllowed](const QString& title, const QString& body,
                                                          const Action::Kind::NotificationClickAction& click,
                                                          const std::function<void()>& fallback) {
      {
        // The lock ends before the fallback runs: a fallback that calls another hook would
        // otherwise wait for this non-recursive mutex forever.
        std::lock_guard lock(m_mutex);
        m_notifications.push_back({title, body, click, static_cast<bool>(fallback)});
      }
      if (!notificationsAllowed && fallback) fallback();
    };
    hooks.showToast = [this](const QString& message, const std::optional<QString>& symbol) {
      std::lock_guard lock(m_mutex);
      m_toasts.push_back({message, symbol.value_or(QString())});
    };
    hooks.notifyError = [this](const ConfigurationRuntimeError& error) {
      std::lock_guard lock(m_mutex);
      m_errors.push_back(error);
    };
    hooks.showAlert = [this](const QString& message, const QString& informative) {
      std::lock_guard lock(m_mutex);
      m_alerts.push_back({message, informative});
    };
    ConfigurationStoreRuntimeErrorHandling::install(hooks);
  }
  // Installs the no-op hooks, not those in place before. The recording hooks hold this object's
  // address, so they must not stay installed after it.
  ~RecordingHooks() { ConfigurationStoreRuntimeErrorHandling::install(ConfigurationStoreRuntimeErrorHooks::noop()); }

  std::vector<RecordedNotification> notifications() const {
    std::lock_guard lock(m_mutex);
    return m_notifications;
  }
  std::vector<std::pair<QString, QString>> toasts() const {
    std::lock_guard lock(m_mutex);
    return m_toasts;
  }
  // Alerts shown: message and informative text.
  std::vector<std::pair<QString, QString>> alerts() const {
    std::lock_guard lock(m_mutex);
    return m_alerts;
  }
  std::vector<ConfigurationRuntimeError> errors() const {
    std::lock_guard lock(m_mutex);
    return m_errors;
  }
  QStringList titles() const {
    QStringList out;
    for (const auto& n : notifications()) out.append(n.title);
    return out;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<RecordedNotification> m_notifications;
  std::vector<std::pair<QString, QString>> m_toasts;
  std::vector<ConfigurationRuntimeError> m_errors;
  std::vector<std::pair<QString, QString>> m_alerts;
};

}  // namespace storetest
