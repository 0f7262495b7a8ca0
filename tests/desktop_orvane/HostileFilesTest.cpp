// The app's own files replaced by something that is not a regular file: the
// app still comes up, is live, and ends on SIGTERM.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "desktop/OrvaneApp.h"

namespace {

using namespace orvanetest;

class HostileFiles : public OrvaneAppTest {};

// A FIFO where the preferences file belongs: opening it would wait for a
// writer that never comes.
TEST_F(HostileFiles, AFIFOAsThePreferencesFileDoesNotStopTheApp) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(preferencesPath()).path()));
  ASSERT_EQ(::mkfifo(QFile::encodeName(preferencesPath()).constData(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(endApp(SIGTERM)) << "the app did not end on SIGTERM";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_FALSE(spaceIsGrabbed());

  // The instance lock went with it: the next start comes up too.
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(endApp(SIGTERM));
}

}  // namespace
