// orvane: the desktop app. main() answers --help and --version, settles the
// single instance (a second start hands its URL over, or asks the running
// instance to show its window, and leaves before it touches the display) and
// checks the session; Application builds and runs everything else.
#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

#include "app/AppTranslation.h"
#include "app/Application.h"
#include "app/LaunchArguments.h"
#include "common/EnglishPluralForms.h"
#include "common/InstanceRegistry.h"
#include "common/Paths.h"
#include "editor/EditorText.h"
#include "platform/linux/GioInstalledApplications.h"
#include "platform/linux/QtAlerts.h"
#include "platform/linux/X11Session.h"
#include "ui/DesktopStyle.h"

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};
// Until this start is the running instance it has nothing to shut down: a
// start that hands over, or that is refused and shows why, ends at once.
volatile sig_atomic_t endAtOnce = 1;
volatile sig_atomic_t keptSignal = 0;  // the last signal kept for the event loop
// Run when a signal ends the run, before the event loops unwind.
std::function<void()> beforeEnding;

// Ends the process by `signal`, as its sender expects: the default action
// (taken at once, or as soon as the handler running now returns).
void endBy(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  ::raise(signal);
}

void onTerminate(int signal) {
  if (endAtOnce) {
    endBy(signal);
    return;
  }
  keptSignal = signal;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// SIGTERM, SIGINT and SIGHUP end the run so that shut-down runs normally
// (pending writes, the keyboard released, the lock and socket removed). Once
// this start is the running instance the handler only writes a byte and the
// event loop reads it, so a signal during its start-up is kept until the loop
// runs. Installed first.
bool installTerminationHandlers() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = onTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int signal : kTerminationSignals) sigaction(signal, &sa, nullptr);
  return true;
}

void watchTerminationSignals(QApplication& app) {
  if (signalPipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
    char bytes[64];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    notifier->setEnabled(false);
    // A second signal ends the process at once, should shut-down hang.
    for (int signal : kTerminationSignals) std::signal(signal, SIG_DFL);
    // Nothing queued behind an open alert runs once the alert has gone.
    if (beforeEnding) beforeEnding();
    // exit(), not quit(): quit() asks the windows first, and an open alert
    // without a cancel button refuses. exit() also ends every modal loop. A
    // signal that came before the main loop started ends it when it starts.
    QCoreApplication::exit(0);
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  });
}

void say(const QString& line) { std::fprintf(stderr, "orvane: %s\n", line.toLocal8Bit().constData()); }

// A start that cannot go on says why: on standard error, and in an alert
// where there is a display (a start from the applications menu has no
// terminal to read).
int refuseToStart(int argc, char** argv, const QString& message, const QString& detail) {
  say(message + QLatin1Char(' ') + detail);
  if (platform::linux_x11::x11SessionProblem(argc, argv)) return 1;
  QApplication app(argc, argv);
  QApplication::setStyle(new ui::DesktopStyle);
  platform::linux_x11::runAlertBox(QMessageBox::Critical, message, detail, {AppTranslation::tr("OK")},
                                   platform::AlertFocus::takesKeyboard);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList rawArguments;
  for (int i = 1; i < argc; ++i) rawArguments << QString::fromLocal8Bit(argv[i]);
  if (const auto text = LaunchArguments::informationText(rawArguments)) {
    std::fputs(text->toLocal8Bit().constData(), stdout);
    return 0;
  }
  installTerminationHandlers();
  QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("tirl.name"));

  Application::Launch launch;
  launch.launchURL = LaunchArguments::launchURL(rawArguments);
  if (common::paths::runtimeDirectory().isEmpty()) {
    say(QStringLiteral("no private runtime folder can be made (set XDG_RUNTIME_DIR, or TMPDIR to a folder of yours)."));
    return 1;
  }
  if (common::paths::homeDirectory().isEmpty()) {
    return refuseToStart(argc, argv, AppTranslation::tr("Orvane cannot start."),
                         common::paths::noHomeDirectoryReason());
  }
  const QString bundleIdentifier = QString::fromLatin1(common::paths::kBundleIdentifier);
  common::InstanceRegistry registry(bundleIdentifier);
  // While the mark is taken a signal is kept: the lock, once taken, is
  // released as the run ends.
  endAtOnce = 0;
  if (!registry.markRunning()) {
    endAtOnce = 1;
    if (keptSignal != 0) endBy(keptSignal);
    if (!registry.markProblem().isEmpty()) {
      return refuseToStart(argc, argv, AppTranslation::tr("Orvane cannot start."), registry.markProblem());
    }
    // Another instance runs and this start ends here, before it opens a
    // window, a tray icon or the display: the running one gets the URL, or
    // without one shows itself, as a start from the applications menu asks.
    // The start's startup notification id goes along: the running instance
    // raises its window with the start's time and ends its launch feedback.
    const QString url = launch.launchURL.value_or(QString());
    const QString message =
        LaunchArguments::handOverMessage(LaunchArguments::HandOver{url, qEnvironmentVariable("DESKTOP_STARTUP_ID")});
    switch (common::InstanceRegistry::handOver(bundleIdentifier, message)) {
      case common::InstanceRegistry::HandOver::handedOver:
        return 0;
      case common::InstanceRegistry::HandOver::tooLong: {
        // The startup id travels in the same message: what is left of the
        // limit is what this start can hand over of a URL.
        const qsizetype room = common::InstanceRegistry::kLongestHandedOverURL -
                               (message.toUtf8().size() - url.toUtf8().size());
        return refuseToStart(argc, argv, AppTranslation::tr("The running Orvane cannot take this URL."),
                             AppTranslation::tr("The URL is %1 bytes long; Orvane takes URLs of up to %2 bytes. "
                                                "Nothing was done.")
                                 .arg(url.toUtf8().size())
                                 .arg(room));
      }
      case common::InstanceRegistry::HandOver::notAnswered:
        break;
    }
    return refuseToStart(argc, argv, AppTranslation::tr("The running Orvane does not answer."),
                         launch.launchURL ? AppTranslation::tr("It did not take the URL %1.").arg(*launch.launchURL)
                                          : AppTranslation::tr("It did not take the request to show its window."));
  }
  // This start is the running instance: from here a signal ends it through
  // its event loop, with a normal shut-down.

  // Without a display Qt would abort; say why in one line instead.
  if (const auto problem = platform::linux_x11::x11SessionProblem(argc, argv)) {
    say(*problem);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setStyle(new ui::DesktopStyle);
  // English singular forms of the counted texts ("Import 1 key binding?").
  app.installTranslator(new common::EnglishPluralForms(editor::pluralTexts(), &app));
  // The application chooser lists what the desktop's menus list.
  platform::setInstalledApplications(std::make_shared<platform::linux_x11::GioInstalledApplications>());
  watchTerminationSignals(app);

  launch.arguments = QCoreApplication::arguments();
  launch.arguments.removeFirst();
  Application application(app, registry, std::move(launch));
  beforeEnding = [&application] { application.stopURLCommands(); };
  const int status = application.run();
  beforeEnding = nullptr;
  return status;
}
