#include "common/JsonWriter.h"

#include <charconv>
#include <cmath>

namespace common {
namespace {

void writeString(QByteArray& out, const QString& text, bool escapeSlashes) {
  out.append('"');
  const QByteArray utf8 = text.toUtf8();
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '/':
        if (escapeSlashes) out.append("\\/");
        else out.append('/');
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out.append(buf);
        } else {
          out.append(ch);
        }
    }
  }
  out.append('"');
}

void indent(QByteArray& out, int depth) {
  out.append('\n');
  out.append(QByteArray(depth * 2, ' '));
}

void writeValue(QByteArray& out, const QJsonValue& value, const JsonWriteOptions& o, int depth);

void writeObject(QByteArray& out, const QJsonObject& object, const JsonWriteOptions& o, int depth) {
  if (object.isEmpty()) {
    out.append("{}");
    return;
  }
  out.append('{');
  bool first = true;
  // QJsonObject iterates its keys in sorted order.
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    if (!first) out.append(',');
    first = false;
    if (o.pretty) indent(out, depth + 1);
    writeString(out, it.key(), o.escapeSlashes);
    out.append(o.pretty ? ": " : ":");
    writeValue(out, it.value(), o, depth + 1);
  }
  if (o.pretty) indent(out, depth);
  out.append('}');
}

void writeArray(QByteArray& out, const QJsonArray& array, const JsonWriteOptions& o, int depth) {
  if (array.isEmpty()) {
    out.append("[]");
    return;
  }
  out.append('[');
  bool first = true;
  for (const QJsonValue& element : array) {
    if (!first) out.append(',');
    first = false;
    if (o.pretty) indent(out, depth + 1);
    writeValue(out, element, o, depth + 1);
  }
  if (o.pretty) indent(out, depth);
  out.append(']');
}

void writeValue(QByteArray& out, const QJsonValue& value, const JsonWriteOptions& o, int depth) {
  switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out.append("null"); break;
    case QJsonValue::Bool: out.append(value.toBool() ? "true" : "false"); break;
    case QJsonValue::Double: out.append(formatJsonNumber(value.toDouble())); break;
    case QJsonValue::String: writeString(out, value.toString(), o.escapeSlashes); break;
    case QJsonValue::Array: writeArray(out, value.toArray(), o, depth); break;
    case QJsonValue::Object: writeObject(out, value.toObject(), o, depth); break;
  }
}

}  // namespace

QByteArray formatJsonNumber(double value) {
  if (!std::isfinite(value)) return "null";  // JSON has no NaN or infinity
  if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    return QByteArray(buf, int(res.ptr - buf));
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);  // shortest round-trip form
  return QByteArray(buf, int(res.ptr - buf));
}

QByteArray writeJson(const QJsonValue& value, const JsonWriteOptions& options) {
  QByteArray out;
  writeValue(out, value, options, 0);
  return out;
}

QByteArray writeJson(const QJsonObject& value, const JsonWriteOptions& options) {
  QByteArray out;
  writeObject(out, value, options, 0);
  return out;
}

QByteArray writeJson(const QJsonArray& value, const JsonWriteOptions& options) {
  QByteArray out;
  writeArray(out, value, options, 0);
  return out;
}

}  // namespace common
