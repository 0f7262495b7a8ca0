#include "model/AvailableKeysFile.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cerrno>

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

QUrl generateAvailableKeysFile(const QString& directory) {
  const QByteArray bytes = availableKeysText(stringsByKeyCode()).toUtf8();
  QString error;
  errno = 0;
  if (!directory.isEmpty()) {
    const QString path = QDir(directory).filePath(QString::fromLatin1(kAvailableKeysFileName));
    const common::WriteResult result = common::writeFileAtomically(path, bytes, 0600);
    if (result.ok) return QUrl::fromLocalFile(path);
  }
  const int code = errno;
  DiagnosticOperationError failure;
  failure.area = QStringLiteral("keyCode");
  failure.operation = QStringLiteral("writeAvailableKeysFile");
  failure.underlyingDomain = QStringLiteral("POSIX");
  if (code != 0) failure.underlyingCode = code;
  failure.fileID = QStringLiteral(__FILE__);
  failure.line = __LINE__;
  reportOperationError(failure);
  return availableKeysDocumentationURL();
}

// The private runtime folder, never a fixed name in a shared temporary folder:
// another user could otherwise plant a link there or read the file.
QUrl generateAvailableKeysFile() { return generateAvailableKeysFile(common::paths::runtimeDirectory()); }

bool openAvailableKeysFile(platform::Opener& opener) {
  const QUrl url = generateAvailableKeysFile();
  return opener.openURL(url);
}
