// Shared main for every test program: a Qt application object exists for the
// whole run so that code using signals, timers or widgets works in tests.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/Unprivileged.h"

#ifdef ORVANE_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// Removes a folder tree that tests may have left with closed permissions.
void removeTree(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(path, error))) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    fs::directory_iterator it(path, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) removeTree(it->path());
  }
  fs::remove(path, error);
}

// ctest runs a long program in shards (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX).
// Once this process has picked its shard's tests the variables go, so that a
// test starting this program again (to run one test as another user) runs
// that test and not a shard of it.
class ShardVariablesStayHere : public ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A test re-run as "nobody" drops root before anything else happens.
  if (std::getenv(testsupport::kUnprivilegedVariable) && ::geteuid() == 0) {
    unsetenv(testsupport::kUnprivilegedVariable);
    if (::setgroups(0, nullptr) != 0 || ::setgid(testsupport::kNobody) != 0 || ::setuid(testsupport::kNobody) != 0) {
      std::perror("dropping privileges");
      return 2;
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Keep every test away from the real user's files: private XDG folders. Tests
  // delete and write files there, so without them no test may run.
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-test-XXXXXX";
  const char* dir = mkdtemp(tmpl.data());
  if (!dir) {
    std::perror(("orvane tests: cannot make a private home folder " + tmpl).c_str());
    return 1;
  }
  const std::string base(dir);
  for (const char* sub : {"data", "config", "runtime", "cache"}) {
    if (mkdir((base + "/" + sub).c_str(), 0700) != 0) {
      std::perror("orvane tests: cannot make the private XDG folders");
      removeTree(base);
      return 1;
    }
  }
  setenv("HOME", base.c_str(), 1);
  setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
  setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
  const pid_t owner = ::getpid();

  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ShardVariablesStayHere);
  int result = 0;
  {
    TestApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
#ifdef ORVANE_DESKTOP_TEST
  // CTest sees a whole program as one test, so a test that skipped itself
  // would pass unseen. In the test desktop a skip means the desktop lacked
  // what the test checks: fail. (The test command leaves desktop tests out
  // as a whole when asked to: ORVANE_SKIP_DESKTOP_TESTS=1.)
  if (const int skipped = ::testing::UnitTest::GetInstance()->skipped_test_count(); skipped > 0 && result == 0) {
    std::fprintf(stderr, "%d desktop test(s) skipped themselves: a skipped desktop test fails the run\n", skipped);
    result = 1;
  }
#endif
  // Only the process that made the folder removes it (never a forked child).
  if (::getpid() == owner) removeTree(base);
  return result;
}
