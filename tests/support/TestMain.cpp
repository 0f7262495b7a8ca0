// Shared main for every test program: a Qt application object exists for the
// whole run so that code using signals, timers or widgets works in tests.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#ifdef ORVANE_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Keep every test away from the real user's files: private XDG folders.
  char tmpl[] = "/tmp/orvane-test-XXXXXX";
  if (const char* dir = mkdtemp(tmpl)) {
    const std::string base(dir);
    for (const char* sub : {"data", "config", "runtime", "cache"}) {
      mkdir((base + "/" + sub).c_str(), 0700);
    }
    setenv("HOME", base.c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  TestApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
