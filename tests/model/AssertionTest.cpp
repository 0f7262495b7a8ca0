/*
 * Checks the text built for assertion and operation failures, and that a report reaches its
 * reporter when the consent provider answers true. The reporters and the provider are set through
 * free functions and outlast the test that sets them, so tests that install them put nullptr back
 * before they end.
 */
#include "model/Assertion.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(Assertion, WrapsMessageFileAndLine) {
  const AssertionException e = wrapAssertion(QStringLiteral("failed to create key up event for 7"),
                                             QStringLiteral("Keystroke"), 42);
  EXPECT_EQ(e.name, QStringLiteral("Assertion Exception"));
  EXPECT_EQ(e.reason, QStringLiteral("failed to create key up event for 7: file Keystroke, line 42"));
}

TEST(Assertion, ReportsOnlyWithDiagnosticsConsent) {
  QStringList received;
  setAssertionReporter([&](const AssertionException& e) { received.append(e.reason); });
  bool consent = false;

  // No provider is installed yet, and that counts as no consent: the report is dropped. This step
  // relies on earlier tests having cleared theirs.
  reportSoftAssertion(QStringLiteral("no provider"), QStringLiteral("F"), 1);
  // The provider is asked again at each report, so changing the captured flag is enough to change
  // the outcome.
  setDiagnosticsConsentProvider([&] { return consent; });
  reportSoftAssertion(QStringLiteral("consent off"), QStringLiteral("F"), 2);
  consent = true;
  reportSoftAssertion(QStringLiteral("consent on"), QStringLiteral("F"), 3);
  EXPECT_EQ(received, QStringList{QStringLiteral("consent on: file F, line 3")});

  // A throwing reporter or provider never escapes: execution goes on.
  setAssertionReporter([](const AssertionException&) { throw std::runtime_error("reporter down"); });
  EXPECT_NO_THROW(reportSoftAssertion(QStringLiteral("x"), QStringLiteral("F"), 4));
  setDiagnosticsConsentProvider([]() -> bool { throw std::runtime_error("defaults unavailable"); });
  EXPECT_NO_THROW(reportSoftAssertion(QStringLiteral("x"), QStringLiteral("F"), 5));

  setAssertionReporter(nullptr);
  setDiagnosticsConsentProvider(nullptr);
}

TEST(Assertion, OperationErrorDescriptionAndConsent) {
  DiagnosticOperationError error{QStringLiteral("store"), QStringLiteral("write"), std::nullopt, std::nullopt,
                                 QStringLiteral("ConfigurationStore"), 12};
  EXPECT_EQ(error.description(),
            QStringLiteral("Diagnostic operation failure: area=store, operation=write, file=ConfigurationStore, line=12"));
  error.underlyingDomain = QStringLiteral("NSCocoaErrorDomain");
  // Domain and code are appended once they are set; above, with both empty, the text ended at
  // line=12.
  error.underlyingCode = -4;
  EXPECT_EQ(error.description(),
            QStringLiteral("Diagnostic operation failure: area=store, operation=write, file=ConfigurationStore, "
                           "line=12, domain=NSCocoaErrorDomain, code=-4"));

  int reports = 0;
  setOperationErrorReporter([&](const DiagnosticOperationError&) { ++reports; });
  // Dropped, as no provider is set here; the second call, with consent, brings the count to 1.
  reportOperationError(error);
  setDiagnosticsConsentProvider([] { return true; });
  reportOperationError(error);
  EXPECT_EQ(reports, 1);
  // The lambda refers to the local counter, so it must be gone before the test returns.
  setOperationErrorReporter(nullptr);
  setDiagnosticsConsentProvider(nullptr);
}

}  // namespace
