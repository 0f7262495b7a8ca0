/*
 * Hands URLs and files to the desktop's own handlers, either through Qt, through a watched
 * xdg-open process, or over D-Bus to a running file manager. The two calls that return bool answer
 * at once, while the callback form reports a failure later from the event loop.
 */
#include "platform/linux/DesktopOpener.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace platform::linux_x11 {

bool DesktopOpener::openURL(const QUrl& url) { return QDesktopServices::openUrl(url); }

void DesktopOpener::openURL(const QUrl& url, std::function<void()> failed) {
  // xdg-open may run as long as the application it started: it is watched,
  // never waited for.
  auto* process = new QProcess(QCoreApplication::instance());
  QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
    process->deleteLater();
    if ((status != QProcess::NormalExit || code != 0) && failed) failed();
  });
  // A program that cannot be started never emits finished, so that case is cleaned up and reported
  // here. Other errors are skipped: a crash, for example, also emits finished, and handling both
  // would call failed twice.
  QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    if (failed) failed();
  });
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

bool DesktopOpener::revealFile(const QString& path) {
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The reply is not waited for, so true means the request was handed to the bus, not that the
    // folder is showing.
    bus.asyncCall(call);
    return true;
  }
  // Without a file manager service, its folder is the closest thing.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace platform::linux_x11
