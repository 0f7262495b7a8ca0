#pragma once
// Helpers shared by the key-binding model tests.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <vector>

#include "common/JsonDecoder.h"
#include "common/JsonWriter.h"
#include "model/Assertion.h"
#include "model/KeyCodes.h"
#include "platform/sim/SimPlatform.h"

namespace modeltest {

// Installs a fresh simulated desktop, forgets the key-name tables before and
// after, and records the soft assertions raised meanwhile (diagnostics on).
class SimEnvironment {
 public:
  SimEnvironment() {
    platform.install();
    resetKeyNameTablesForTesting();
    setDiagnosticsConsentProvider([] { return true; });
    setAssertionReporter([this](const AssertionException& e) {
      std::lock_guard lock(m_mutex);
      m_reasons.append(e.reason);
    });
  }
  ~SimEnvironment() {
    setAssertionReporter(nullptr);
    setDiagnosticsConsentProvider(nullptr);
    resetKeyNameTablesForTesting();
    platform::sim::SimPlatform().install();
  }
  QStringList assertionReasons() const {
    std::lock_guard lock(m_mutex);
    return m_reasons;
  }

  platform::sim::SimPlatform platform;

 private:
  mutable std::mutex m_mutex;
  QStringList m_reasons;
};

inline QByteArray compact(const QJsonObject& object) { return common::writeCompactJson(object, false); }

}  // namespace modeltest
