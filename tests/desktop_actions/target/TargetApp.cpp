// A stand-in application for the desktop tests of the actions: it shows one
// window (or as many as --windows N asks) and appends one line to the file
// named by ORVANE_TARGET_LOG: "start <pid>" and its arguments, tab-separated.
// It runs until it is ended.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QStringList>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList arguments = app.arguments().mid(1);
  QFile log(qEnvironmentVariable("ORVANE_TARGET_LOG"));
  if (log.open(QIODevice::Append | QIODevice::Text)) {
    QStringList line{QStringLiteral("start %1").arg(QCoreApplication::applicationPid())};
    line += arguments;
    log.write((line.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    log.close();
  }
  int count = 1;
  if (const qsizetype i = arguments.indexOf(QStringLiteral("--windows")); i >= 0) count = arguments.value(i + 1).toInt();
  std::vector<std::unique_ptr<QLabel>> windows;
  for (int i = 0; i < std::max(1, count); ++i) {
    auto window = std::make_unique<QLabel>(QStringLiteral("target %1").arg(i));
    window->setWindowTitle(QStringLiteral("orvane-target %1").arg(i));
    window->resize(240, 120);
    window->show();
    windows.push_back(std::move(window));
  }
  return app.exec();
}
