#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

namespace common {

// The modes of the user's data: files only the user may read and write,
// folders only the user may enter.
inline constexpr int kPrivateFileMode = 0600;
inline constexpr int kPrivateFolderMode = 0700;

struct WriteResult {
  bool ok = true;
  QString error;   // user-readable reason when !ok, naming the file
  QString reason;  // the same without the file's name ("No space left on device")
  int errorNumber = 0;  // errno of the failure
  explicit operator bool() const { return ok; }
};

// A file replaced atomically: the bytes go to a temporary file in the same
// folder ("<name>.tmp-XXXXXX" once it has a name), which replaces the target
// only once every write succeeded and the file is on disk (fsync). A write
// that did not complete (a full disk, a quota, an I/O error) never replaces
// anything: the temporary file is removed and the target stays as it was.
// Through a symbolic link, the file it names is replaced and the link stays.
//
// `permissions` are the POSIX mode bits of the written file (e.g.
// kPrivateFileMode), whatever the umask and whatever the mode of the file it
// replaces; nullopt keeps the mode of the file it replaces, or gives a new
// file the process umask default.
class AtomicFile {
 public:
  explicit AtomicFile(const QString& path, std::optional<int> permissions = std::nullopt);
  ~AtomicFile();  // an uncommitted file is cancelled
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends bytes. After the first failure nothing more is written, and
  // commit() reports that failure.
  bool write(QByteArrayView bytes);
  // Puts the file on disk and renames it over the target, then puts the
  // folder on disk (the new name survives a power cut). On failure (now or
  // in an earlier step) the temporary file is removed and errno holds the
  // failure's number.
  WriteResult commit();
  // Removes the temporary file; the target stays as it was. Nothing after a
  // commit.
  void cancel();
  // The first failure so far (ok while there is none).
  const WriteResult& status() const { return m_status; }
  // The file replaced: the path given, or the file its symbolic links name.
  QString replacedPath() const;

 private:
  void fail(int number);
  void fail(int number, const QString& reason);

  QString m_path;
  QByteArray m_temporary;  // its name, encoded; empty while it has none (O_TMPFILE)
  QByteArray m_target;     // the file replaced, symbolic links followed
  int m_fd = -1;
  bool m_done = false;  // committed or cancelled
  WriteResult m_status;
};

// The file a write to `path` replaces: symbolic links followed to the file
// they name, one not there yet included, exactly as the system follows them
// (a relative link from the folder it really is in, ".." from the folder
// reached). A loop of links is replaced itself.
QString replacedFile(const QString& path);

// `path` made absolute, with "." and ".." taken as the system takes them: a
// ".." leaves the folder really reached (symbolic links followed), which may
// not be the one its text names. Other links stay as written.
QString absolutePathAsOpened(const QString& path);

// Whether AtomicFile(path) would be refused at once, for a caller that must
// refuse before it writes anything else: a folder in the file's place, a file
// the user may not write, or a file or folder marked append-only or immutable
// (chattr), which no rename may replace. ok when none of these holds.
WriteResult replaceability(const QString& path);

// Removes the temporary files that writes to `path` left behind (a writer
// killed before its rename): files "<name>.tmp-XXXXXX" of this user beside
// the file replaced. Only for a writer that holds the file's lock, so that
// none of them is another writer's file in the making. Returns how many went.
int removeStaleTemporaryFiles(const QString& path);

// A second name `name` for the file `path` names: through a symbolic link,
// for the file it names (a second name of the link would show whatever the
// link's file holds later). false (errno set) where none can be made.
bool addFileName(const QString& path, const QString& name);

// A second name for the file `path` names (symbolic links followed), made
// beside `target` as "<target>.tmp-XXXXXX", the name of a file in the making:
// what a writer killed before settling it leaves goes as their files do.
// nullopt (errno set) where the file system makes no such name.
std::optional<QString> linkUnderTemporaryName(const QString& path, const QString& target);

// The name under which a file at `path` that cannot be read is kept beside
// it: "<path>.damaged-<local yyyyMMddHHmmss of when>", or with "-2", "-3"...
// when that is taken (a link counts); empty when no such name is free. The
// app and the command-line tool name kept files alike.
QString freeDamagedFileName(const QString& path, const QDateTime& when);

// Writes `bytes` to `path` through AtomicFile: on any failure the old file is
// left as it was and the error text is returned.
WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes,
                                std::optional<int> permissions = std::nullopt);

// Writes `bytes` as a new file with `permissions` under the name `path`, as
// writeFileAtomically does, but without following links: a symbolic link (or
// anything else) at `path` is replaced itself, and no file it names is opened
// or changed. For scratch files at a fixed name in a private folder.
WriteResult replaceFileAtomically(const QString& path, const QByteArray& bytes, int permissions);

// Reads a whole file. Returns nullopt (and sets `error`) when it cannot be read.
std::optional<QByteArray> readFile(const QString& path, QString* error = nullptr);

// Creates a folder and its parents; true when it exists afterwards.
bool ensureDirectory(const QString& path, QString* error = nullptr);

// Creates a folder for the user's data and its missing parents with mode
// kPrivateFolderMode, whatever the umask. An existing folder is narrowed to
// that mode when it is the data folder (paths::applicationSupportDirectory())
// or the preferences folder (paths::preferencesDirectory()), or lies inside
// one; a folder elsewhere that already exists (one the user chose) keeps its
// mode.
bool ensurePrivateDirectory(const QString& path, QString* error = nullptr);

}  // namespace common
