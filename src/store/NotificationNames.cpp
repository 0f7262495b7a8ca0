/*
 * Keeps observers in a map guarded by a mutex and delivers each post from a copy of the matching
 * entries, made under the lock and called outside it. A callback can therefore add or remove
 * observers without deadlock, but one removed during a post may still be called by it.
 * NotificationObservation ties a registration to its own lifetime, so the centre must outlive it.
 */
#include "store/NotificationNames.h"

#include <QMetaObject>
#include <vector>

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString& name, Callback callback,
                                                               QObject* context) {
  std::lock_guard lock(m_mutex);
  const ObserverId id = m_nextId++;
  // The flag tells an observer that never had a context from one whose context has since been
  // destroyed; the QPointer is null in both cases.
  m_observers.emplace(id, Observer{name, std::move(callback), context != nullptr, QPointer<QObject>(context)});
  return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
  std::lock_guard lock(m_mutex);
  m_observers.erase(id);
}

void NotificationCenter::post(const QString& name, const QVariant& object) {
  std::vector<Observer> matching;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& [id, observer] : m_observers) {
      if (observer.name == name) matching.push_back(observer);
    }
  }
  for (const Observer& observer : matching) {
    if (!observer.hasContext) {
      observer.callback(object);
    } else if (QObject* context = observer.context.data()) {
      auto callback = observer.callback;
      QMetaObject::invokeMethod(context, [callback, object] { callback(object); }, Qt::AutoConnection);
    }
  }
}

NotificationObservation::NotificationObservation(const QString& name, NotificationCenter::Callback callback,
                                                 QObject* context, NotificationCenter& center)
    : m_center(&center), m_id(center.addObserver(name, std::move(callback), context)) {}

NotificationObservation::~NotificationObservation() {
  if (m_center) m_center->removeObserver(m_id);
}

NotificationObservation::NotificationObservation(NotificationObservation&& other) noexcept
    : m_center(other.m_center), m_id(other.m_id) {
  // With no centre left, the moved-from object's destructor removes nothing.
  other.m_center = nullptr;
}

NotificationObservation& NotificationObservation::operator=(NotificationObservation&& other) noexcept {
  if (this != &other) {
    if (m_center) m_center->removeObserver(m_id);
    m_center = other.m_center;
    m_id = other.m_id;
    other.m_center = nullptr;
  }
  return *this;
}
