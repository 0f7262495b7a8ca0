// orvane: the desktop app. main() answers --help and --version, settles the
// single instance (a second start hands its URL over, or asks the running
// instance to show its window, and leaves before it touches the display) and
// checks the session; Application builds and runs everything else.
#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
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

void onTerminate(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// SIGTERM, SIGINT and SIGHUP end the run so that shut-down runs normally
// (pending writes, the keyboard released, the lock and socket removed). The
// handler only writes a byte; the event loop reads it. Installed first, so a
// signal during start-up is kept until the loop runs.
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
  if (!registry.markRunning()) {
    if (!registry.markProblem().isEmpty()) {
      return refuseToStart(argc, argv, AppTranslation::tr("Orvane cannot start."), registry.markProblem());
    }
    // Another instance runs and this start ends here, before it opens a
    // window, a tray icon or the display: the running one gets the URL, or
    // without one shows itself, as a start from the applications menu asks.
    // The start's startup notification id goes along: the running instance
    // raises its window with the start's time and ends its launch feedback.
    const LaunchArguments::HandOver handOver{launch.launchURL.value_or(QString()),
                                             qEnvironmentVariable("DESKTOP_STARTUP_ID")};
    if (!common::InstanceRegistry::handOver(bundleIdentifier, LaunchArguments::handOverMessage(handOver))) {
      return refuseToStart(argc, argv, AppTranslation::tr("The running Orvane does not answer."),
                           launch.launchURL ? AppTranslation::tr("It did not take the URL %1.").arg(*launch.launchURL)
                                            : AppTranslation::tr("It did not take the request to show its window."));
    }
    return 0;
  }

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
  return application.run();
}
