#pragma once
// Small decoding helpers shared by the model's JSON forms.
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "common/JsonDecoder.h"

namespace modelcoding {

// The one member of `decoder`'s object that is named in `caseNames`. Members
// with other names do not count; none or several is a type mismatch with
// "Invalid number of keys found, expected one.".
QString singleCaseMember(const common::JsonDecoder& decoder, const QStringList& caseNames);

[[noreturn]] void throwInvalidNumberOfKeys(const common::JsonDecoder& decoder);

// An integer in 0...4294967295.
quint32 decodeUInt32(const common::JsonDecoder& decoder);

// An optional text member (absent or null gives nothing).
std::optional<QString> decodeOptionalString(const common::JsonDecoder& decoder, const QString& key);

// Arrays of model values, each written with its own toJson / read with fromJson.
template <class T>
QJsonArray toJsonArray(const std::vector<T>& values) {
  QJsonArray array;
  for (const T& value : values) array.append(value.toJson());
  return array;
}

template <class T>
std::vector<T> fromJsonArray(const common::JsonDecoder& decoder) {
  std::vector<T> out;
  const auto elements = decoder.elements();
  out.reserve(elements.size());
  for (const auto& element : elements) out.push_back(T::fromJson(element));
  return out;
}

}  // namespace modelcoding
