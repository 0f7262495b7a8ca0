#include "common/Hashing.h"

#include <openssl/evp.h>

#include <QCryptographicHash>

namespace common {

QString sha256Hex(const QByteArray& bytes) {
  // libcrypto uses the processor's SHA instructions where it has them: many
  // times faster than Qt's portable code on the multi-megabyte files we hash.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha256(), nullptr) == 1) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
  }
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace common
