#pragma once
// The names under which the parts of the app tell each other about state
// changes, and the in-process notification centre that carries them. Posters
// and observers use these constants and never spell the strings themselves.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace NotificationNames {

inline const QString OrvaneDidStartTyping = QStringLiteral("OrvaneDidStartTyping");
inline const QString OrvaneBecameEnabledAfterTyping = QStringLiteral("OrvaneBecameEnabledAfterTyping");
inline const QString OrvaneBecameEnabled = QStringLiteral("OrvaneBecameEnabled");
inline const QString OrvaneBecameReadyToKey = QStringLiteral("OrvaneBecameReadyToKey");
inline const QString OrvaneBecameNotReadyToKey = QStringLiteral("OrvaneBecameNotReadyToKey");
inline const QString OrvaneDisabledMenuIcon = QStringLiteral("OrvaneDisabledMenuIcon");
inline const QString OrvaneEnabledMenuIcon = QStringLiteral("OrvaneEnabledMenuIcon");
inline const QString OrvaneOpenDeveloperSettings = QStringLiteral("OrvaneOpenDeveloperSettings");
inline const QString OrvaneHideDeveloperSettings = QStringLiteral("OrvaneHideDeveloperSettings");
inline const QString OrvaneReloadSettingsPanes = QStringLiteral("OrvaneReloadSettingsPanes");
// Carries the binding's identity (a QUuid) as its object.
inline const QString OrvaneShowKeyBindingRow = QStringLiteral("OrvaneShowKeyBindingRow");
inline const QString OrvaneShowNewKeyBindingPanel = QStringLiteral("OrvaneShowNewKeyBindingPanel");
inline const QString OrvanePreferencesUpdatedKeyAndActionRows =
    QStringLiteral("OrvanePreferencesUpdated.KeyAndActionRows");

// The first seven: the ones the application's engine-state handler observes.
inline const QString engineStateNames[] = {
    OrvaneDidStartTyping,      OrvaneBecameEnabledAfterTyping, OrvaneBecameEnabled,   OrvaneBecameReadyToKey,
    OrvaneBecameNotReadyToKey, OrvaneDisabledMenuIcon,         OrvaneEnabledMenuIcon,
};

}  // namespace NotificationNames

// A notification centre (the app makes one and hands it on). post() calls every observer of the name
// synchronously on the posting thread, in the order they were added, unless
// an observer gave a context object: then its callback is queued to the
// context's thread (and dropped if the context is gone by then). Observers may
// be added and removed from any thread, also from inside a callback.
class NotificationCenter {
 public:
  using ObserverId = std::uint64_t;
  using Callback = std::function<void(const QVariant& object)>;

  ObserverId addObserver(const QString& name, Callback callback, QObject* context = nullptr);
  void removeObserver(ObserverId id);
  void post(const QString& name, const QVariant& object = {});

 private:
  struct Observer {
    QString name;
    Callback callback;
    bool hasContext = false;
    QPointer<QObject> context;
  };
  std::mutex m_mutex;
  std::map<ObserverId, Observer> m_observers;
  ObserverId m_nextId = 1;
};

// Removes its observer when destroyed.
class NotificationObservation {
 public:
  NotificationObservation() = default;
  NotificationObservation(const QString& name, NotificationCenter::Callback callback, QObject* context,
                          NotificationCenter& center);
  ~NotificationObservation();
  NotificationObservation(NotificationObservation&& other) noexcept;
  NotificationObservation& operator=(NotificationObservation&& other) noexcept;
  NotificationObservation(const NotificationObservation&) = delete;
  NotificationObservation& operator=(const NotificationObservation&) = delete;

 private:
  NotificationCenter* m_center = nullptr;
  NotificationCenter::ObserverId m_id = 0;
};
