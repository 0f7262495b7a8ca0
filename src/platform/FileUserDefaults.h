#pragma once
// User defaults kept as one JSON file per suite: <folder>/<suite>.json. Every
// instance of the same file in this process shares one in-memory domain, so a
// value stored through one is seen at once through the others. Writes replace
// the file atomically; changes made by another process are picked up on the
// next read (the file's identity is checked) and announced to listeners when a
// listener is installed (the folder is watched).
//
// On disk, data values are written as {"$data": "<base64>"} and dates as
// {"$date": "<ISO 8601 UTC with milliseconds>"}; everything else is plain JSON.
//
// A suite file that cannot be used (not a regular file, unreadable, larger
// than kMaximumFileSize, not a JSON object) is never read into the suite and
// never simply written over: the next write sets it aside under a new name
// beside it and tells the set-aside handler, through which the app tells the
// user. A write that fails (the folder cannot be made, the disk is full) is
// told to the write-failure handler: the first failure of any suite, and the
// next one only after a write went through.
//
// While a WriteHold lives, writes wait: the values change at once in memory
// (and are read back as changed), and the end of the hold writes each changed
// suite once. The app holds writes while it starts.
#include <QJsonValue>
#include <functional>
#include <memory>
#include <optional>

#include "platform/UserDefaults.h"

namespace platform {

class FileUserDefaultsDomain;

class FileUserDefaults final : public UserDefaults {
 public:
  // `folder` holds the suite files; it is created by the first write, readable
  // by the user alone (as are the files) whatever the umask.
  FileUserDefaults(const QString& folder, const QString& suiteName);
  ~FileUserDefaults() override;

  QString suiteName() const override;
  QString filePath() const;

  std::optional<QVariant> value(const QString& key) const override;
  std::optional<QVariant> persistentValue(const QString& key) const override;
  bool hasPersistentDomain() const override;
  void setValue(const QString& key, const QVariant& value) override;
  void removeValue(const QString& key) override;
  void registerDefaults(const QVariantMap& defaults) override;
  QVariantMap registeredDefaults() const override;
  std::shared_ptr<UserDefaults> suite(const QString& name) const override;
  ListenerId addChangeListener(std::function<void()> listener) override;
  void removeChangeListener(ListenerId id) override;

  // Re-reads the file now and tells listeners when its values changed (what
  // the folder watch does when the file changes on disk).
  void checkForExternalChanges();

  // The largest suite file read: preferences are small, and a larger file
  // (no preferences file the app writes) is set aside unread.
  static constexpr qint64 kMaximumFileSize = 4ll * 1024 * 1024;

  // Encoding of a value for the file, and back (exposed for tests and tools).
  static QJsonValue encodeValue(const QVariant& value);
  static QVariant decodeValue(const QJsonValue& value);

  // A suite file that could not be used, set aside by a write of the suite.
  struct SetAsideFile {
    QString path;                   // the suite file
    QString reason;                 // why it could not be used, as a sentence
    std::optional<QString> keptAs;  // where it is now; nothing when it could not be kept
    // Why the values in use could not be written in its place; nothing when
    // they were.
    std::optional<QString> writeError;
    bool operator==(const SetAsideFile&) const = default;
  };
  // Runs `handler` on the writing thread for every suite file of this process
  // that a write set aside; the ones set aside before a handler was installed
  // are handed to it at once. An empty handler collects them again.
  static void setSetAsideFileHandler(std::function<void(const SetAsideFile&)> handler);

  // A write of a suite file that failed (a set-aside file with its write
  // error is told to the set-aside handler instead).
  struct WriteFailure {
    QString path;   // the suite file
    QString error;  // why it could not be written, as a sentence
    bool operator==(const WriteFailure&) const = default;
  };
  // Runs `handler` on the writing thread for the first failed write of any
  // suite file, and again for a failure after a write went through; failures
  // before a handler was installed are handed to it at once.
  static void setWriteFailureHandler(std::function<void(const WriteFailure&)> handler);

  // Holds the writes of every suite file of this process while it lives;
  // holds nest. The end of the last one writes each changed suite once.
  class WriteHold {
   public:
    WriteHold();
    ~WriteHold();
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;
  };

 private:
  QString m_folder;
  QString m_suiteName;
  std::shared_ptr<FileUserDefaultsDomain> m_domain;
};

}  // namespace platform
