#pragma once
// Permission bits mean nothing to root. When the tests run as root, a test
// that depends on them runs again as the unprivileged user "nobody", in a new
// process of this test program started with exec (a bare fork of a process
// with threads can deadlock in the child). The shared test main drops the
// privileges before anything else runs when kUnprivilegedVariable is set.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <unistd.h>

namespace testsupport {

inline constexpr const char* kUnprivilegedVariable = "ORVANE_TEST_AS_NOBODY";
inline constexpr const char* kSharedFolderVariable = "ORVANE_TEST_SHARED_FOLDER";
inline constexpr unsigned kNobody = 65534;

// The folder a root test process handed to its re-run as "nobody" (files it
// prepared there, such as files of another user); empty otherwise.
inline QString sharedFolder() { return qEnvironmentVariable(kSharedFolderVariable); }

// Runs the current test again as "nobody" in a new process of this program;
// true when it ran and passed there. Its output is printed when it did not.
// `shared`: a folder the re-run finds through sharedFolder().
inline bool passesAsNobody(const QString& shared = QString()) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString name = QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kUnprivilegedVariable), QStringLiteral("1"));
  if (!shared.isEmpty()) environment.insert(QString::fromLatin1(kSharedFolderVariable), shared);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
  const bool finished = child.waitForFinished(120000);
  if (!finished) child.kill();
  child.waitForFinished();
  const QByteArray output = child.readAll();
  // A filter that matched nothing passes too: the test must have run.
  const bool passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                      output.contains("[  PASSED  ] 1 test.");
  if (!passed) ADD_FAILURE() << "as nobody:\n" << output.constData();
  return passed;
}

// Runs `check` here when this process is not root; otherwise the whole test
// runs again as "nobody" (where `check` runs) and its result counts.
inline bool runWithoutPrivileges(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  return passesAsNobody();
}

}  // namespace testsupport
