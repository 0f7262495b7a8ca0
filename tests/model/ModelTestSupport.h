#pragma once
// Helpers shared by the key-binding model tests.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <vector>

#include "common/JSONDecoder.h"
#include "common/JSONWriter.h"
#include "model/Assertion.h"
#include "model/KeyCodes.h"
#include "platform/sim/SimPlatform.h"

namespace modeltest {

// A text that must fail to decode, and how.
struct FailureCase {
  const char* json;
  common::DecodingError::Kind kind;
  const char* description;  // nullptr: the decoder's standard text
  const char* path;
};

inline void expectFailure(const common::DecodingError& error, const FailureCase& expected) {
  EXPECT_EQ(error.kind(), expected.kind);
  if (expected.description) {
    EXPECT_EQ(error.debugDescription(), QString::fromUtf8(expected.description));
  }
  EXPECT_EQ(error.pathString(), QString::fromUtf8(expected.path));
}

// A fresh simulated desktop whose layout names the keys (the key-name tables
// are forgotten before and after), recording the soft assertions raised meanwhile (diagnostics on).
class SimEnvironment {
 public:
  SimEnvironment() {
    setKeyNameLayout(platform.keyboardLayout);
    setDiagnosticsConsentProvider([] { return true; });
    setAssertionReporter([this](const AssertionException& e) {
      std::lock_guard lock(m_mutex);
      m_reasons.append(e.reason);
    });
  }
  ~SimEnvironment() {
    setAssertionReporter(nullptr);
    setDiagnosticsConsentProvider(nullptr);
    setKeyNameLayout(nullptr);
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

inline QByteArray compact(const QJsonObject& object) { return common::writeCompactJSON(object, false); }

}  // namespace modeltest
