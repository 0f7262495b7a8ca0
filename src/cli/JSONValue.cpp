#include "cli/JSONValue.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

#include "common/JsonWriter.h"

namespace cli {

bool jsonEquals(const QJsonValue& a, const QJsonValue& b) {
  if (a.type() != b.type()) {
    // Undefined (a missing member) reads as null.
    const bool aNull = a.isNull() || a.isUndefined();
    const bool bNull = b.isNull() || b.isUndefined();
    return aNull && bNull;
  }
  switch (a.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return true;
    case QJsonValue::Bool: return a.toBool() == b.toBool();
    case QJsonValue::Double: return a.toDouble() == b.toDouble();
    case QJsonValue::String: {
      const QString x = a.toString();
      const QString y = b.toString();
      if (x == y) return true;
      return x.normalized(QString::NormalizationForm_D) == y.normalized(QString::NormalizationForm_D);
    }
    case QJsonValue::Array: {
      const QJsonArray x = a.toArray();
      const QJsonArray y = b.toArray();
      if (x.size() != y.size()) return false;
      for (qsizetype i = 0; i < x.size(); ++i) {
        if (!jsonEquals(x.at(i), y.at(i))) return false;
      }
      return true;
    }
    case QJsonValue::Object: {
      const QJsonObject x = a.toObject();
      const QJsonObject y = b.toObject();
      if (x.size() != y.size()) return false;
      for (auto it = x.constBegin(); it != x.constEnd(); ++it) {
        auto other = y.constFind(it.key());
        if (other == y.constEnd()) return false;
        if (!jsonEquals(it.value(), other.value())) return false;
      }
      return true;
    }
  }
  return false;
}

bool JSONValue::operator==(const JSONValue& other) const { return jsonEquals(*this, other); }

QByteArray encodeJSON(const QJsonValue& value) { return common::writeJson(value); }

QString compactJSONString(const QJsonValue& value) {
  const QByteArray bytes = common::writeJson(value, common::JsonWriteOptions{false, false});
  if (bytes.isEmpty()) return QStringLiteral("{}");
  return QString::fromUtf8(bytes);
}

std::optional<QJsonValue> parseJSON(const QByteArray& bytes, QString* error) {
  // QJsonDocument reads only objects and arrays at the top level; wrap the
  // text so that a bare scalar is read too.
  QJsonParseError parseError;
  QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error == QJsonParseError::NoError) {
    if (document.isObject()) return QJsonValue(document.object());
    if (document.isArray()) return QJsonValue(document.array());
  }
  const QByteArray trimmed = bytes.trimmed();
  if (!trimmed.isEmpty() && trimmed.front() != '{' && trimmed.front() != '[') {
    QJsonParseError inner;
    QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &inner);
    if (inner.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1) {
      return wrapped.array().at(0);
    }
  }
  if (error) {
    *error = bytes.trimmed().isEmpty() ? QStringLiteral("The data is empty.")
                                       : QStringLiteral("The data is not valid JSON (%1 at offset %2).")
                                             .arg(parseError.errorString())
                                             .arg(parseError.offset);
  }
  return std::nullopt;
}

std::optional<qint64> wholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  if (!std::isfinite(d)) return std::nullopt;
  const double t = std::trunc(d);
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
  return static_cast<qint64>(t);
}

std::optional<IfExistsPolicy> ifExistsPolicy(const QString& rawValue) {
  if (rawValue == QLatin1String("error")) return IfExistsPolicy::error;
  if (rawValue == QLatin1String("skip")) return IfExistsPolicy::skip;
  if (rawValue == QLatin1String("replace")) return IfExistsPolicy::replace;
  return std::nullopt;
}

std::optional<HoldContinuationOption> HoldContinuationOption::parse(const QString& text) {
  if (text == QLatin1String("root")) return HoldContinuationOption{Kind::root, 0};
  if (text == QLatin1String("stay")) return HoldContinuationOption{Kind::stay, 0};
  if (text == QLatin1String("parent")) return HoldContinuationOption{Kind::parent, 0};
  static const QString prefix = QStringLiteral("level:");
  if (!text.startsWith(prefix)) return std::nullopt;
  const QString digits = text.mid(prefix.size());
  if (digits.isEmpty()) return std::nullopt;
  for (QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  bool ok = false;
  const qlonglong n = digits.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return HoldContinuationOption{Kind::level, n};
}

}  // namespace cli
