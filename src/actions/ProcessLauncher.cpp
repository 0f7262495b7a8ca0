#include "actions/ProcessLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "actions/ActionsTranslation.h"
#include "common/UserAccount.h"

extern char** environ;

namespace actions {

namespace {

// One started child, the leader of its own process group. `exited` turns true
// (under the lock) when the child is reaped, so a signal sent while it is false
// reaches this child's group or its zombie, never a process that reused the id.
struct Child {
  std::mutex mutex;
  pid_t pid = 0;
  bool exited = false;

  // Signals the child's process group (and the child itself, should it have
  // left the group); nothing once it is reaped.
  void signal(int number) {
    std::lock_guard lock(mutex);
    if (exited) return;
    if (::kill(-pid, number) != 0) ::kill(pid, number);
  }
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

// Error pipes still held open by background programs after the process that
// was started has ended. One thread reads them all and drops what it reads
// until the last writer closes each; it runs only while there is one.
class LeftoverPipes {
 public:
  static LeftoverPipes& instance() {
    static auto* pipes = new LeftoverPipes;  // never destroyed: its thread may outlive main()
    return *pipes;
  }

  void adopt(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::lock_guard lock(m_mutex);
    m_incoming.push_back(fd);
    if (m_running) {
      const std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
      return;
    }
    m_running = true;
    std::thread([this] { run(); }).detach();
  }

 private:
  LeftoverPipes() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void run() {
    std::vector<int> fds;
    std::vector<pollfd> polled;
    char buffer[16384];
    for (;;) {
      {
        std::lock_guard lock(m_mutex);
        fds.insert(fds.end(), m_incoming.begin(), m_incoming.end());
        m_incoming.clear();
        if (fds.empty()) {
          m_running = false;
          return;
        }
      }
      polled.assign(1, pollfd{m_wake, POLLIN, 0});
      for (int fd : fds) polled.push_back(pollfd{fd, POLLIN, 0});
      if (::poll(polled.data(), polled.size(), -1) < 0) continue;  // EINTR
      if (polled[0].revents) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(m_wake, &count, sizeof count);
      }
      std::vector<int> open;
      for (std::size_t i = 1; i < polled.size(); ++i) {
        bool ended = false;
        if (polled[i].revents) {
          for (;;) {
            const ssize_t n = ::read(polled[i].fd, buffer, sizeof buffer);
            if (n > 0) continue;
            ended = n == 0 || (errno != EINTR && errno != EAGAIN);
            if (n < 0 && errno == EINTR) continue;
            break;
          }
        }
        if (ended) {
          ::close(polled[i].fd);
        } else {
          open.push_back(polled[i].fd);
        }
      }
      fds.swap(open);
    }
  }

  std::mutex m_mutex;
  std::vector<int> m_incoming;
  bool m_running = false;
  int m_wake;
};

// Whether the child has ended, without reaping it.
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

}  // namespace

struct ProcessLauncher::Tracker {
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;
  std::vector<std::weak_ptr<Child>> children;  // started and not yet seen to end

  void begin(const std::shared_ptr<Child>& child) {
    std::lock_guard lock(mutex);
    ++running;
    std::erase_if(children, [](const auto& weak) { return weak.expired(); });
    children.push_back(child);
  }
  void end() {
    std::lock_guard lock(mutex);
    if (--running == 0) idle.notify_all();
  }
};

ProcessLauncher::ProcessLauncher(Dependencies dependencies)
    : d(std::move(dependencies)), m_tracker(std::make_shared<Tracker>()) {}

ProcessLauncher::~ProcessLauncher() { endRunningProcesses(); }

void ProcessLauncher::endRunningProcesses() {
  std::vector<std::shared_ptr<Child>> running;
  {
    std::lock_guard lock(m_tracker->mutex);
    for (const auto& weak : m_tracker->children) {
      if (auto child = weak.lock()) running.push_back(std::move(child));
    }
  }
  // As the time-out would: the group of each process still running. Programs
  // an ended process left in the background are the user's and stay.
  for (const auto& child : running) child->signal(SIGTERM);
}

QString ProcessLauncher::loginShell() { return common::account::loginShell(); }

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
  // Its own process group, so that the time-out ends what it started too.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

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
    const std::weak_ptr<common::Scheduler> weakScheduler = d.scheduler;
    auto showAlert = d.showAlert;
    const double grace = d.terminationGraceSeconds;
    d.scheduler->schedule(d.timeoutSeconds, [weakChild, weakScheduler, showAlert, path, grace] {
      const auto living = weakChild.lock();
      if (!living) return;  // ended and reaped
      {
        std::lock_guard lock(living->mutex);
        if (living->exited) return;
      }
      living->signal(SIGTERM);
      if (showAlert) showAlert(timeoutMessage(path));
      // A process that ignores SIGTERM is not left running.
      if (const auto scheduler = weakScheduler.lock()) {
        scheduler->schedule(grace, [weakChild] {
          if (const auto stubborn = weakChild.lock()) stubborn->signal(SIGKILL);
        });
      }
    });
  }

  m_tracker->begin(child);
  std::thread([tracker = m_tracker, child, fd = errorPipe[0], showAlert = d.showAlert,
               limit = std::max<qsizetype>(0, d.maximumShownErrorBytes), path, arguments] {
    // Reads standard error while the child runs, keeping at most `limit`
    // bytes but draining everything so the child never blocks on a full pipe.
    QByteArray output;
    bool cut = false;
    char buffer[16384];
    const auto keep = [&](ssize_t n) {
      const qsizetype room = limit - output.size();
      if (room > 0) output.append(buffer, std::min<qsizetype>(room, n));
      if (n > room) cut = true;
    };
    // Without pidfds (kernels before 5.3) the end is looked for every 100 ms.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, child->pid, 0));
    int pipeFd = fd;
    for (bool ended = false; !ended;) {
      pollfd polled[2];
      nfds_t count = 0;
      if (pipeFd >= 0) polled[count++] = pollfd{pipeFd, POLLIN, 0};
      if (pidFd >= 0) polled[count++] = pollfd{pidFd, POLLIN, 0};
      if (::poll(polled, count, pidFd >= 0 ? -1 : 100) < 0 && errno != EINTR) break;
      if (pipeFd >= 0 && polled[0].revents) {
        const ssize_t n = ::read(pipeFd, buffer, sizeof buffer);
        if (n > 0) {
          keep(n);
        } else if (n == 0 || errno != EINTR) {
          ::close(pipeFd);
          pipeFd = -1;
        }
      }
      ended = pidFd >= 0 ? (polled[count - 1].revents != 0) : hasEnded(child->pid);
    }
    if (pidFd >= 0) ::close(pidFd);

    // It has ended: what it wrote is in the pipe by now. Programs it left in
    // the background may hold the pipe open; they get the leftover reader.
    // The pipe holds at most its capacity of what came before; a background
    // program that keeps writing does not hold this thread.
    if (pipeFd >= 0) {
      ::fcntl(pipeFd, F_SETFL, ::fcntl(pipeFd, F_GETFL) | O_NONBLOCK);
      const qsizetype bound = std::max(::fcntl(pipeFd, F_GETPIPE_SZ), 65536);
      bool atEnd = false;
      for (qsizetype drained = 0; drained < bound;) {
        const ssize_t n = ::read(pipeFd, buffer, sizeof buffer);
        if (n > 0) {
          keep(n);
          drained += n;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        atEnd = n == 0 || errno != EAGAIN;
        break;
      }
      if (atEnd) {
        ::close(pipeFd);
      } else {
        LeftoverPipes::instance().adopt(pipeFd);
      }
    }
    // Mark it, then reap it, under the lock that the time-out's signal takes.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
      std::lock_guard lock(child->mutex);
      child->exited = true;
      ::waitpid(child->pid, nullptr, WNOHANG);
    }

    if (!output.isEmpty() && showAlert) {
      if (cut) output.truncate(utf8Boundary(output, output.size()));
      QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      QString text = decoder.decode(output);
      if (decoder.hasError()) text = tr("failed to read the standard error");
      if (cut) text += QLatin1Char('\n') + tr("(The output was cut after %1 KB.)").arg(limit / 1024);
      showAlert(errorOutputMessage(text, path, arguments));
    }
    tracker->end();
  }).detach();
  return true;
}

void ProcessLauncher::waitUntilIdle() {
  std::unique_lock lock(m_tracker->mutex);
  m_tracker->idle.wait(lock, [this] { return m_tracker->running == 0; });
}

}  // namespace actions
