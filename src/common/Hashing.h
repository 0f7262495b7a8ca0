#pragma once
#include <QByteArray>
#include <QString>

namespace common {

// Lower-case hexadecimal SHA-256 of `bytes`.
QString sha256Hex(const QByteArray& bytes);

}  // namespace common
