// A small application for the desktop action tests to act on: one window with
// a menu bar and a text field. It reports what it received through files:
//   --state FILE   {"text": ..., "cursor": n, "focused": b} after every change
//                  of the field or of the focus
//   --export FILE  File > Export > As Text… writes the field's text there
// and takes commands, one per line, on standard input:
//   own-clipboard           offer rich text and an image on the clipboard
//   dump-clipboard FILE     write the clipboard's formats and data (base64)
//   minimum-size W H        keep the window at least this large
//   maximize                maximise the window
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCommandLineParser>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("DesktopTarget");
  QCommandLineParser parser;
  parser.addOption({"state", "state file", "file"});
  parser.addOption({"export", "export file", "file"});
  parser.process(app);
  const QString statePath = parser.value("state");
  const QString exportPath = parser.value("export");

  QMainWindow window;
  window.setWindowTitle("Desktop Target");
  auto* field = new QPlainTextEdit;
  window.setCentralWidget(field);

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
      } else if (words[0] == "dump-clipboard" && words.size() == 2) {
        QJsonObject formats;
        if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData()) {
          for (const QString& format : mime->formats()) {
            formats.insert(format, QString::fromLatin1(mime->data(format).toBase64()));
          }
        }
        writeAtomically(words[1], QJsonDocument(formats).toJson(QJsonDocument::Compact));
      } else if (words[0] == "minimum-size" && words.size() == 3) {
        window.setMinimumSize(words[1].toInt(), words[2].toInt());
      } else if (words[0] == "maximize") {
        window.showMaximized();
      }
    }
  });

  window.resize(600, 400);
  window.show();
  window.activateWindow();
  field->setFocus();
  writeState();
  return app.exec();
}
