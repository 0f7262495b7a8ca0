#include "actions/ProcessLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ProcessLauncher", text); }

// One started child. `exited` turns true (under the lock) once the child has
// ended but before it is reaped, so a signal sent while it is false always
// reaches this child or its zombie, never a process that reused the id.
struct Child {
  std::mutex mutex;
  pid_t pid = 0;
  bool exited = false;
};

// Cuts a byte count back so that no UTF-8 sequence is split at the end.
qsizetype utf8Boundary(const QByteArray& bytes, qsizetype size) {
  qsizetype start = size;
  while (start > 0 && size - start < 4 && (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return size;
  const auto lead = static_cast<unsigned char>(bytes[start - 1]);
  const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return size - (start - 1) >= length ? size : start - 1;
}

}  // namespace

struct ProcessLauncher::Tracker {
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;

  void begin() {
    std::lock_guard lock(mutex);
    ++running;
  }
  void end() {
    std::lock_guard lock(mutex);
    if (--running == 0) idle.notify_all();
  }
};

ProcessLauncher::ProcessLauncher(Dependencies dependencies)
    : d(std::move(dependencies)), m_tracker(std::make_shared<Tracker>()) {}

ProcessLauncher::~ProcessLauncher() = default;

QString ProcessLauncher::loginShell() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell && *entry->pw_shell) {
    const QString shell = QString::fromLocal8Bit(entry->pw_shell);
    const QFileInfo info(shell);
    if (info.isAbsolute() && info.isExecutable() && !info.isDir()) return shell;
  }
  return QStringLiteral("/bin/sh");
}

QString ProcessLauncher::errorOutputMessage(const QString& output, const QString& path, const QStringList& arguments) {
  QStringList quoted;
  for (const QString& argument : arguments) quoted << QLatin1Char('"') + argument + QLatin1Char('"');
  return tr("File execution error:\n%1\n\n%2\nwith the arguments:\n%3")
      .arg(output, path, QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

QString ProcessLauncher::timeoutMessage(const QString& path) { return tr("Action execution timeout: %1").arg(path); }

bool ProcessLauncher::launchExecutableFile(const QString& path, const QStringList& arguments, Action::Kind::Case kind) {
  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    if (d.actionFailed) d.actionFailed(kind);
    return false;
  }

  const QByteArray program = QFile::encodeName(path);
  std::vector<QByteArray> argumentBytes{program};
  for (const QString& argument : arguments) argumentBytes.push_back(argument.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& bytes : argumentBytes) argv.push_back(bytes.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
  // The child starts with default signal handling and nothing blocked,
  // whatever the app set up for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int spawnError = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(errorPipe[1]);
  if (spawnError != 0) {
    ::close(errorPipe[0]);
    if (d.actionFailed) d.actionFailed(kind);
    return false;
  }

  auto child = std::make_shared<Child>();
  child->pid = pid;

  if (d.scheduler) {
    const std::weak_ptr<Child> weakChild = child;
    auto showAlert = d.showAlert;
    d.scheduler->schedule(d.timeoutSeconds, [weakChild, showAlert, path] {
      const auto living = weakChild.lock();
      if (!living) return;  // ended and reaped
      {
        std::lock_guard lock(living->mutex);
        if (living->exited) return;
        ::kill(living->pid, SIGTERM);
      }
      if (showAlert) showAlert(timeoutMessage(path));
    });
  }

  m_tracker->begin();
  std::thread([tracker = m_tracker, child, fd = errorPipe[0], showAlert = d.showAlert,
               limit = std::max<qsizetype>(0, d.maximumShownErrorBytes), path, arguments] {
    // Standard error until end of file, keeping at most `limit` bytes but
    // draining everything so the child never blocks on a full pipe.
    QByteArray output;
    bool cut = false;
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      const qsizetype room = limit - output.size();
      if (room > 0) output.append(buffer, std::min<qsizetype>(room, n));
      if (n > room) cut = true;
    }
    ::close(fd);

    if (!output.isEmpty() && showAlert) {
      if (cut) output.truncate(utf8Boundary(output, output.size()));
      QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      QString text = decoder.decode(output);
      if (decoder.hasError()) text = tr("failed to read the standard error");
      if (cut) text += QLatin1Char('\n') + tr("(The output was cut after %1 KB.)").arg(limit / 1024);
      showAlert(errorOutputMessage(text, path, arguments));
    }

    // Wait for the end without reaping, mark it, then reap under the lock.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
      std::lock_guard lock(child->mutex);
      child->exited = true;
      ::waitpid(child->pid, nullptr, WNOHANG);
    }
    tracker->end();
  }).detach();
  return true;
}

void ProcessLauncher::waitUntilIdle() {
  std::unique_lock lock(m_tracker->mutex);
  m_tracker->idle.wait(lock, [this] { return m_tracker->running == 0; });
}
