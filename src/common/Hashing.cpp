#include "common/Hashing.h"

#include <QCryptographicHash>

namespace common {

QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace common
