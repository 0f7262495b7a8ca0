#pragma once
// The key codes the typer has lent, kept in a file of the runtime folder so
// that the next start gives back those a process left out when it ended
// without returning them (killed, its session cut short).
//
// A loan is on disk before the keymap changes, with the symbol the key code
// carried and the one it is given, so that a kill between the two leaves no
// change unlisted. The file names the X server it belongs to and its owner by
// process id and start time: a file of another server, or of a process that
// still runs, is not this process's to act on, and a process id used again
// by another program does not keep a dead owner's loans alive.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform::linux_x11 {

// The keysyms of a key code's four levels (a key of two leaves 3 and 4 empty).
using LevelKeysyms = std::array<std::uint32_t, 4>;

struct TypingLoan {
  std::uint32_t keycode = 0;
  LevelKeysyms before{};  // what it carried (none: a spare key code)
  LevelKeysyms lent{};    // what it is given
  bool operator==(const TypingLoan&) const = default;
};

struct ProcessIdentity {
  qint64 pid = 0;
  qint64 startTime = 0;  // in clock ticks since boot, as /proc tells it
  bool operator==(const ProcessIdentity&) const = default;
};

class TypingLoansFile {
 public:
  // The start time of a running process, nothing when none runs under that id.
  using StartTimeOf = std::function<std::optional<qint64>(qint64 pid)>;

  // `server` names the X server (see serverName); an empty path keeps nothing.
  TypingLoansFile(QString path, QString server, ProcessIdentity self, StartTimeOf startTimeOf = processStartTime);

  // Records the loans now out; none removes the file. False when it could not be written.
  bool write(const std::vector<TypingLoan>& loans);
  // The loans an owner that has ended left out on this server. A file that
  // is damaged, of another server, or of a process still running gives none.
  std::vector<TypingLoan> leftBehind() const;

  const QString& path() const { return m_path; }

  // The file for a display in a folder: one per X server, whatever screen
  // the display name names (":0" and ":0.0" are one server).
  static QString pathFor(const QString& folder, const QString& display);
  // A display name without its screen number: "host:0.1" -> "host:0".
  static QString serverDisplay(const QString& display);
  static std::optional<qint64> processStartTime(qint64 pid);
  static ProcessIdentity thisProcess();

 private:
  QString m_path;
  QString m_server;
  ProcessIdentity m_self;
  StartTimeOf m_startTimeOf;
};

}  // namespace platform::linux_x11
