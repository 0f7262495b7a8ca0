// Every keystroke in an action field commits and saves: the save road must
// not turn a typed URL into a file write and a backup per character.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <mutex>

#include "common/SerialQueue.h"
#include "editor/EditorTestRows.h"
#include "editor_action/ActionEditorTestHost.h"
#include "store/NotificationNames.h"

using editor_test::ActionEditorTestHost;
using K = Action::Kind;

namespace {

// Counts the configuration file's replacements (atomic writes rename a
// temporary file onto it) in a folder. The user's inotify instances are few
// (128 by default) and shared by everything the user runs: when none is left
// the counter says so, rather than counting no write.
class FileReplacementCounter {
 public:
  FileReplacementCounter(const QString& folder, const QString& fileName) : m_fileName(fileName.toUtf8()) {
    m_fd = inotify_init1(IN_NONBLOCK);
    if (m_fd < 0) {
      m_error = QStringLiteral("inotify_init1: %1").arg(qt_error_string(errno));
    } else if (inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
      m_error = QStringLiteral("inotify_add_watch: %1").arg(qt_error_string(errno));
    }
  }
  ~FileReplacementCounter() {
    if (m_fd >= 0) close(m_fd);
  }
  // Empty while the folder is watched.
  QString error() const { return m_error; }
  int count() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t length = read(m_fd, buffer, sizeof buffer);
      if (length <= 0) break;
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && m_fileName == event->name) ++m_count;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return m_count;
  }

 private:
  QByteArray m_fileName;
  QString m_error;
  int m_fd = -1;
  int m_count = 0;
};

// Holds the write queue busy, as a slow disk does while the user types on.
class QueueGate {
 public:
  explicit QueueGate(common::SerialQueue& queue) : m_queue(queue) {
    queue.async([this] {
      std::unique_lock lock(m_mutex);
      m_cv.wait(lock, [this] { return m_open; });
    });
  }
  // Waits until the held task has left, so it never touches a gate that is gone.
  ~QueueGate() {
    open();
    m_queue.sync([] {});
  }
  void open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
  }

 private:
  common::SerialQueue& m_queue;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_open = false;
};

class SaveCoalescing : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(folder());
    ConfigurationStore::Options options;
    options.configURL = folder() + "/config.json";
    options.writeQueue = m_queue;
    options.clock = m_clock;
    options.notificationCenter = &m_center;
    options.legacyConfigurationProvider = [] { return AppConfiguration(); };
    options.starterRowsProvider = [] { return std::vector<FlatKeysAndActionRow>{}; };
    m_store = std::make_unique<ConfigurationStore>(options);
    m_row = editor_test::rowWith(K::OpenURL{"https://start.example", {}, {}, {}});
    AppConfiguration configuration = m_store->configuration();
    configuration.setBindings({m_row});
    m_store->save(configuration, ConfigurationStore::WriteMode::synchronous);
    // The first save of a session makes a backup; the burst is what is measured.
    m_clock->advance(3600);
  }

  QString folder() const { return m_dir.filePath("Orvane"); }
  int backups() const { return int(QDir(folder() + "/backups").entryList(QDir::Files).size()); }
  QString storedURL() {
    const auto rows = ConfigurationStore::readConfigurationFile(folder() + "/config.json").bindings();
    return rows.size() == 1 && rows[0].action.kind.is<K::OpenURL>() ? rows[0].action.kind.getIf<K::OpenURL>()->url
                                                                    : QString();
  }

  QTemporaryDir m_dir;
  std::shared_ptr<common::ManualClock> m_clock = std::make_shared<common::ManualClock>();
  std::shared_ptr<common::SerialQueue> m_queue = std::make_shared<common::SerialQueue>("test-config-write");
  NotificationCenter m_center;
  std::unique_ptr<ConfigurationStore> m_store;
  FlatKeysAndActionRow m_row;
};

const QString kTyped = "https://example.com/some/long/path?q=123";  // 40 characters

}  // namespace

TEST_F(SaveCoalescing, FortyKeystrokesWhileTheDiskIsBusyWriteOnceWithOneBackup) {
  ActionEditorTestHost host(m_row, {}, m_store.get());
  auto* field = host.find<QLineEdit>("key-binding-inspector-open-url-field");
  field->clear();
  const int backupsBefore = backups();
  FileReplacementCounter writes(folder(), "config.json");
  ASSERT_TRUE(writes.error().isEmpty()) << "the file's writes cannot be counted: " << writes.error().toStdString();
  {
    QueueGate gate(*m_queue);
    QTest::keyClicks(field, kTyped);
  }
  m_store->flushPendingWrites();
  EXPECT_EQ(host.undoNames.size(), 40u);
  EXPECT_EQ(writes.count(), 1);
  EXPECT_LE(backups() - backupsBefore, 1);
  EXPECT_EQ(storedURL(), kTyped);
}

TEST_F(SaveCoalescing, FortyKeystrokesAtAnyPaceMakeOneBackupAtMost) {
  ActionEditorTestHost host(m_row, {}, m_store.get());
  auto* field = host.find<QLineEdit>("key-binding-inspector-open-url-field");
  field->clear();
  const int backupsBefore = backups();
  FileReplacementCounter writes(folder(), "config.json");
  ASSERT_EQ(kTyped.size(), 40);
  for (const QChar c : kTyped) {
    QTest::keyClicks(field, QString(c));
    m_store->flushPendingWrites();  // the disk keeps up with every keystroke
    m_clock->advance(0.15);
  }
  EXPECT_EQ(host.undoNames.size(), 40u);
  EXPECT_LE(backups() - backupsBefore, 1);
  EXPECT_EQ(storedURL(), kTyped);
  // With the disk idle between keystrokes each one is written; only backups are bounded here.
  RecordProperty("fileWrites", writes.count());
}
