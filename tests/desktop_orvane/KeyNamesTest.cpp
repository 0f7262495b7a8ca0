// The key names the app takes from the keyboard layout in use when it starts,
// as orvane://available-keys lists them: every key has a name, also a dead
// key, a key the X server keeps in one group, and every key while the server
// still reports a group the new keymap no longer has.
#include <gtest/gtest.h>

#include "desktop/OrvaneApp.h"
#include "support/BuildPaths.h"

namespace {

using namespace orvanetest;

// Selects a group as a layout switch does.
bool lockKeyboardGroup(int group) {
  XConnection x;
  if (!x) return false;
  XkbLockGroup(x.get(), XkbUseCoreKbd, static_cast<unsigned>(group));
  XSync(x.get(), False);
  return waitFor([group] { return keyboardGroup() == group; });
}

// The session's keyboard for the step: us, group 1, again afterwards.
struct SessionKeyboard {
  ~SessionKeyboard() {
    QProcess::execute("setxkbmap", {"-layout", "us"});
    lockKeyboardGroup(0);
  }
};

class KeyNames : public OrvaneAppTest {
 protected:
  // The names of the list the running app writes for orvane://available-keys.
  QStringList availableKeys() {
    const QString list = home.filePath("runtime/orvane/orvane-available-keys.txt");
    QFile::remove(list);
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(testsupport::builtProgram("orvane"), {"orvane://available-keys"});
    EXPECT_TRUE(second.waitForFinished(60000)) << "the second start stayed";
    if (!waitFor([&] { return QFile::exists(list); })) return {};
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n');
  }
};

TEST_F(KeyNames, EveryKeyHasANameOfTheLayoutInUseAtTheStart) {
  ASSERT_TRUE(testdesktop::textFilesOpenWith(home, "true"));
  const SessionKeyboard restore;
  struct Case {
    const char* what;
    QString layouts;
    int group;
    QString layoutsAfter;  // a keymap loaded after the group was chosen
    QStringList names;     // some of the names the list must hold
  };
  const Case cases[] = {
      {"German: the dead ^ and \u00B4 keys", "de", 0, {}, {"'^'", "'\u00B4'", "'\u00D6'", "'Z'"}},
      {"French: the dead ^ key", "fr", 0, {}, {"'^'", "'&'", "'A'"}},
      {"us,ru with Russian: keys of one group", "us,ru", 1, {}, {"'1'", "'5'", "'9'", "'0'", "'-'", "'='", "'\u0424'"}},
      {"us after us,ru with Russian: the server's stale group", "us,ru", 1, "us", {"'A'", "'1'", "'='", "'`'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(QProcess::execute("setxkbmap", {"-layout", c.layouts}), 0);
    ASSERT_TRUE(lockKeyboardGroup(c.group));
    if (!c.layoutsAfter.isEmpty()) {
      ASSERT_EQ(QProcess::execute("setxkbmap", {"-layout", c.layoutsAfter}), 0);
      // What makes the case: the server still names the group of the old keymap.
      ASSERT_EQ(keyboardGroup(), c.group);
    }
    ASSERT_NO_FATAL_FAILURE(startApp());
    const QStringList names = availableKeys();
    ASSERT_FALSE(names.isEmpty()) << "available-keys wrote no list";
    EXPECT_EQ(names.size(), 101) << names.join(' ').toStdString();
    EXPECT_FALSE(names.contains("''")) << "a key without a name: " << names.join(' ').toStdString();
    for (const QString& name : c.names) EXPECT_TRUE(names.contains(name)) << name.toStdString() << " is not listed";
    ASSERT_TRUE(endApp(SIGTERM));
  }
}

}  // namespace
