// A small application for the desktop action tests to act on: one window with
// a menu bar and a text field. It reports what it received through files:
//   --state FILE   {"text": ..., "cursor": n, "focused": b} after every change
//                  of the field or of the focus
//   --export FILE  File > Export > As Text… writes the field's text there
//   --class NAME   the window class (WM_CLASS) instead of DesktopTarget
//   --terminal     paste as a terminal does: Ctrl+Shift+V pastes, Ctrl+V is a
//                  key for the program inside and changes nothing here
//   --windows N    N windows in all; those after the first are plain ones
//   --key-log FILE every key press and release the field gets, one line each:
//                  "press"/"release", the keysym and the modifier state (hex,
//                  as the X server sent them), "repeat" or "fresh" (the
//                  toolkit's auto-repeat flag), and the text (UTF-8, hex)
// Other arguments are taken as they come: with ORVANE_TARGET_LOG set, every
// start appends "start <pid>" and all its arguments, tab-separated, to that
// file, so the tests see how a launch passed them. The line comes once the
// window is on screen: the toolkit asks the window manager to activate it when
// it maps, and a request of a test's sent before that one would be undone.
// and takes commands, one per line, on standard input:
//   own-clipboard           offer rich text and an image on the clipboard
//   own-clipboard-image W H offer text and a W x H picture, which the toolkit
//                           converts to every image format it knows
//   dump-clipboard FILE     write the clipboard's formats and data (base64)
//   minimum-size W H        keep the window at least this large
//   maximize                maximise the window
//   clear                   empty the text field
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Readers never see a half-written file: write beside it, then rename over it.
// No sync to disk: the files live only as long as the test.
void writeAtomically(const QString& path, const QByteArray& data) {
  if (path.isEmpty()) return;
  const QString temporary = path + ".part";
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(data);
  file.close();
  std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData());
}

QByteArray sampleImagePng() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// A terminal's paste keys: Ctrl+Shift+V pastes; Ctrl+V goes to the program
// running inside, so the field does not change.
class TerminalPaste : public QObject {
 public:
  explicit TerminalPaste(QPlainTextEdit* field) : m_field(field) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_V || !(key->modifiers() & Qt::ControlModifier)) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();  // handled as a key here, never as the field's paste shortcut
      return true;
    }
    if (key->modifiers() & Qt::ShiftModifier) m_field->paste();
    return true;
  }

 private:
  QPlainTextEdit* m_field;
};

// Appends each key event of the watched widget to a file (see --key-log).
class KeyLog : public QObject {
 public:
  explicit KeyLog(const QString& path) : m_file(path) { (void)m_file.open(QIODevice::Append | QIODevice::Text); }
  bool eventFilter(QObject*, QEvent* event) override {
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !m_file.isOpen()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString line = QStringLiteral("%1 %2 %3 %4 %5\n")
                             .arg(event->type() == QEvent::KeyPress ? "press" : "release")
                             .arg(key->nativeVirtualKey(), 0, 16)
                             .arg(key->nativeModifiers(), 0, 16)
                             .arg(key->isAutoRepeat() ? "repeat" : "fresh")
                             .arg(QString::fromLatin1(key->text().toUtf8().toHex()));
    m_file.write(line.toUtf8());
    m_file.flush();
    return false;
  }

 private:
  QFile m_file;
};

// The value after `name` among the arguments, if any.
QString optionValue(const QStringList& arguments, const QString& name) {
  const qsizetype at = arguments.indexOf(name);
  return at >= 0 ? arguments.value(at + 1) : QString();
}

void logStart(const QStringList& arguments) {
  QFile log(qEnvironmentVariable("ORVANE_TARGET_LOG"));
  if (log.fileName().isEmpty() || !log.open(QIODevice::Append | QIODevice::Text)) return;
  QStringList line{QStringLiteral("start %1").arg(QCoreApplication::applicationPid())};
  line += arguments;
  log.write((line.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
}

// Logs the start at the window's first exposure.
class StartLogger : public QObject {
 public:
  explicit StartLogger(QStringList arguments) : m_arguments(std::move(arguments)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_logged && event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      m_logged = true;
      logStart(m_arguments);
    }
    return false;
  }

 private:
  QStringList m_arguments;
  bool m_logged = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("DesktopTarget");
  const QStringList arguments = app.arguments().mid(1);
  // Before the first window: the window class is read from it then.
  if (arguments.contains("--class")) app.setApplicationName(optionValue(arguments, "--class"));
  const QString statePath = optionValue(arguments, "--state");
  const QString exportPath = optionValue(arguments, "--export");

  QMainWindow window;
  window.setWindowTitle("Desktop Target");
  auto* field = new QPlainTextEdit;
  window.setCentralWidget(field);
  TerminalPaste terminalPaste(field);
  if (arguments.contains("--terminal")) field->installEventFilter(&terminalPaste);
  std::unique_ptr<KeyLog> keyLog;
  if (arguments.contains("--key-log")) {
    keyLog = std::make_unique<KeyLog>(optionValue(arguments, "--key-log"));
    field->installEventFilter(keyLog.get());
  }

  QMenu* appMenu = window.menuBar()->addMenu("DesktopTarget");
  appMenu->addAction("Settings…");
  QMenu* file = window.menuBar()->addMenu("File");
  file->addAction("New");
  file->addSeparator();
  QMenu* exportMenu = file->addMenu("Export");
  exportMenu->addAction("As PDF");
  QObject::connect(exportMenu->addAction("As Text…"), &QAction::triggered,
                   [&] { writeAtomically(exportPath, field->toPlainText().toUtf8()); });
  window.menuBar()->addMenu("Edit")->addAction("Select All", field, &QPlainTextEdit::selectAll);

  const auto writeStateNow = [&] {
    // Keys typed before the window is active and the field focused would be lost.
    QJsonObject state{{"text", field->toPlainText()},
                      {"cursor", field->textCursor().position()},
                      {"focused", window.isActiveWindow() && field->hasFocus()}};
    writeAtomically(statePath, QJsonDocument(state).toJson(QJsonDocument::Compact));
  };
  // One write for a burst of changes (typed text changes text and cursor).
  bool writePending = false;
  const auto writeState = [&] {
    if (writePending) return;
    writePending = true;
    QTimer::singleShot(0, [&] {
      writePending = false;
      writeStateNow();
    });
  };
  QObject::connect(field, &QPlainTextEdit::textChanged, writeState);
  QObject::connect(field, &QPlainTextEdit::cursorPositionChanged, writeState);
  QObject::connect(&app, &QApplication::focusChanged, writeState);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    pending.append(buffer, n);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QStringList words = QString::fromUtf8(pending.left(end)).split(' ', Qt::SkipEmptyParts);
      pending.remove(0, end + 1);
      if (words.isEmpty()) continue;
      if (words[0] == "own-clipboard") {
        auto* mime = new QMimeData;
        mime->setHtml("<b>earlier</b> rich text");
        mime->setText("earlier rich text");
        mime->setData("image/png", sampleImagePng());
        QGuiApplication::clipboard()->setMimeData(mime);
      } else if (words[0] == "own-clipboard-image" && words.size() == 3) {
        QImage image(words[1].toInt(), words[2].toInt(), QImage::Format_RGB32);
        // Noise-like content, so that the encoded picture is as large as a photo's.
        for (int y = 0; y < image.height(); ++y) {
          auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
          for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x * 7 + y * 13) & 255, (x * y) & 255, (x ^ y) & 255);
        }
        auto* mime = new QMimeData;
        mime->setText("earlier picture");
        mime->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(mime);
      } else if (words[0] == "dump-clipboard" && words.size() == 2) {
        QJsonObject formats;
        if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData()) {
          for (const QString& format : mime->formats()) {
            formats.insert(format, QString::fromLatin1(mime->data(format).toBase64()));
          }
        }
        writeAtomically(words[1], QJsonDocument(formats).toJson(QJsonDocument::Compact));
      } else if (words[0] == "clear") {
        field->clear();
      } else if (words[0] == "minimum-size" && words.size() == 3) {
        window.setMinimumSize(words[1].toInt(), words[2].toInt());
      } else if (words[0] == "maximize") {
        window.showMaximized();
      }
    }
  });

  window.resize(600, 400);
  window.show();
  std::vector<std::unique_ptr<QLabel>> more;
  for (int i = 1; i < optionValue(arguments, "--windows").toInt(); ++i) {
    auto extra = std::make_unique<QLabel>(QStringLiteral("window %1").arg(i + 1));
    extra->setWindowTitle(QStringLiteral("Desktop Target %1").arg(i + 1));
    extra->resize(240, 120);
    extra->show();
    more.push_back(std::move(extra));
  }
  window.activateWindow();
  field->setFocus();
  writeState();
  // Expose follows the map, where the toolkit sent its activation request.
  StartLogger startLogger(arguments);
  window.windowHandle()->installEventFilter(&startLogger);
  return app.exec();
}
