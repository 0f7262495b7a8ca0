#pragma once
// Process-wide slots for the platform services. No code reads them any more:
// the app's start-up hands every service to its users. Left only while the
// benchmarks still call SimPlatform::install(); remove it with that call.
#include <memory>
#include <mutex>

namespace platform {

template <class T>
class ServiceSlot {
 public:
  static std::shared_ptr<T> get() {
    std::lock_guard lock(mutex());
    return slot();
  }
  static void set(std::shared_ptr<T> service) {
    std::lock_guard lock(mutex());
    slot() = std::move(service);
  }

 private:
  static std::shared_ptr<T>& slot() {
    static std::shared_ptr<T> instance;
    return instance;
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
};

template <class T>
std::shared_ptr<T> service() {
  return ServiceSlot<T>::get();
}

template <class T>
void installService(std::shared_ptr<T> implementation) {
  ServiceSlot<T>::set(std::move(implementation));
}

}  // namespace platform
