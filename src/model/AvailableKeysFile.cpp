#include "model/AvailableKeysFile.h"

#include <QDir>
#include <QStringList>
#include <algorithm>

#include "common/AtomicFile.h"
#include "common/Paths.h"
#include "model/Assertion.h"
#include "model/KeyCodes.h"
#include "platform/Opener.h"

QUrl availableKeysDocumentationURL() { return QUrl(QStringLiteral("https://orvane.tirl.name/docs/available-keys")); }

QString availableKeysText(const QMap<int, QString>& namesByKeyCode) {
  QStringList lines;
  lines.reserve(namesByKeyCode.size());
  for (const QString& name : namesByKeyCode) {
    lines.append(name == QStringLiteral("'") ? QStringLiteral("\"'\"") : QLatin1Char('\'') + name + QLatin1Char('\''));
  }
  std::sort(lines.begin(), lines.end());
  return lines.join(QLatin1Char('\n'));
}

QUrl AvailableKeysFileResult::url() const {
  return error ? availableKeysDocumentationURL() : QUrl::fromLocalFile(path);
}

AvailableKeysFileResult writeAvailableKeysFile(const QString& directory) {
  const QByteArray bytes = availableKeysText(stringsByKeyCode()).toUtf8();
  AvailableKeysFileResult result;
  int code = 0;
  if (directory.isEmpty()) {
    result.error = QStringLiteral("There is no private folder for temporary files.");
  } else {
    result.path = QDir(directory).filePath(QString::fromLatin1(kAvailableKeysFileName));
    // Whatever stands at the name is replaced, never written through: a link
    // planted there must not lead the write to another file.
    const common::WriteResult written = common::replaceFileAtomically(result.path, bytes, 0600);
    if (written.ok) return result;
    result.error = written.error;
    code = written.errorNumber;
  }
  DiagnosticOperationError failure;
  failure.area = QStringLiteral("keyCode");
  failure.operation = QStringLiteral("writeAvailableKeysFile");
  failure.underlyingDomain = QStringLiteral("POSIX");
  if (code != 0) failure.underlyingCode = code;
  failure.fileID = QStringLiteral(__FILE__);
  failure.line = __LINE__;
  reportOperationError(failure);
  return result;
}

// The private runtime folder, never a fixed name in a shared temporary folder:
// another user could otherwise plant a link there or read the file.
AvailableKeysFileResult writeAvailableKeysFile() { return writeAvailableKeysFile(common::paths::runtimeDirectory()); }

bool openAvailableKeysFile(platform::Opener& opener) { return opener.openURL(writeAvailableKeysFile().url()); }
