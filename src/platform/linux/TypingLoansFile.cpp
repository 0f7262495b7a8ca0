#include "platform/linux/TypingLoansFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "common/JSONWriter.h"

namespace platform::linux_x11 {

TypingLoansFile::TypingLoansFile(QString path, QString server, ProcessIdentity self, StartTimeOf startTimeOf)
    : m_path(std::move(path)), m_server(std::move(server)), m_self(self), m_startTimeOf(std::move(startTimeOf)) {}

bool TypingLoansFile::write(const std::vector<TypingLoan>& loans) {
  if (m_path.isEmpty()) return false;
  if (loans.empty()) return !QFile::exists(m_path) || QFile::remove(m_path);
  QJsonArray list;
  for (const TypingLoan& loan : loans) {
    QJsonArray entry{qint64(loan.keycode)};
    for (const std::uint32_t keysym : loan.before) entry.append(qint64(keysym));
    for (const std::uint32_t keysym : loan.lent) entry.append(qint64(keysym));
    list.append(entry);
  }
  const QJsonObject document{{"server", m_server},
                             {"pid", m_self.pid},
                             {"started", m_self.startTime},
                             {"loans", list}};
  // The app's own private file: whatever stands at its name (a link planted
  // in the runtime folder) is replaced, never written through.
  return common::replaceFileAtomically(m_path, common::writeCompactJSON(document), common::kPrivateFileMode).ok;
}

std::vector<TypingLoan> TypingLoansFile::leftBehind() const {
  if (m_path.isEmpty()) return {};
  // Only a file of its own at the name: a link planted there, or a pipe
  // that would never end, is no list of loans.
  const int fd =
      ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  QFile file;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {};
  }
  const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024));
  const QJsonObject left = document.object();
  if (left.value("server").toString() != m_server || m_server.isEmpty()) return {};
  const ProcessIdentity owner{left.value("pid").toInteger(), left.value("started").toInteger()};
  if (owner.pid <= 0) return {};
  if (owner != m_self) {
    const auto started = m_startTimeOf(owner.pid);
    if (started && *started == owner.startTime) return {};  // still typing
  }
  std::vector<TypingLoan> loans;
  for (const QJsonValue& value : left.value("loans").toArray()) {
    const QJsonArray entry = value.toArray();
    // The key code, then what it carried and what it is given: two levels
    // each (as earlier versions wrote it) or four.
    if (entry.size() != 5 && entry.size() != 9) continue;
    const int levels = int(entry.size() - 1) / 2;
    const auto number = [&](int i) { return entry.at(i).toInteger(-1); };
    const auto keysym = [&](int i) { return number(i) >= 0 && number(i) <= 0x1fffffff; };
    bool valid = number(0) >= 8 && number(0) <= 255 && number(1 + levels) != 0 && number(2 + levels) != 0;
    for (int i = 1; i < entry.size(); ++i) valid = valid && keysym(i);
    if (!valid) continue;
    TypingLoan loan{std::uint32_t(number(0)), {}, {}};
    for (int level = 0; level < levels; ++level) {
      loan.before[size_t(level)] = std::uint32_t(number(1 + level));
      loan.lent[size_t(level)] = std::uint32_t(number(1 + levels + level));
    }
    loans.push_back(loan);
  }
  return loans;
}

QString TypingLoansFile::serverDisplay(const QString& display) {
  const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
  if (colon < 0) return display;
  const qsizetype dot = display.indexOf(QLatin1Char('.'), colon);
  return dot < 0 ? display : display.left(dot);
}

QString TypingLoansFile::pathFor(const QString& folder, const QString& display) {
  if (folder.isEmpty()) return {};
  QString name = serverDisplay(display);
  for (QChar& c : name) {
    if (!c.isLetterOrNumber()) c = QLatin1Char('_');
  }
  return folder + QStringLiteral("/typing-loans%1.json").arg(name);
}

std::optional<qint64> TypingLoansFile::processStartTime(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray stat = file.readAll();
  // The command name may hold spaces and parentheses: the fields follow its last ')'.
  const qsizetype end = stat.lastIndexOf(')');
  if (end < 0) return std::nullopt;
  const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
  // Field 22 of the line, the start time; the 20th after the name.
  if (fields.size() < 20) return std::nullopt;
  bool ok = false;
  const qint64 started = fields.at(19).toLongLong(&ok);
  return ok ? std::optional<qint64>(started) : std::nullopt;
}

ProcessIdentity TypingLoansFile::thisProcess() {
  const qint64 pid = ::getpid();
  return {pid, processStartTime(pid).value_or(0)};
}

}  // namespace platform::linux_x11
