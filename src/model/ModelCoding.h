#pragma once
// Small decoding helpers shared by the model's JSON forms.
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "common/JSONDecoder.h"

namespace modelcoding {

// The one member of `decoder`'s object that is named in `caseNames`. Members
// with other names do not count; none or several is a type mismatch with
// "Invalid number of keys found, expected one.".
QString singleCaseMember(const common::JSONDecoder& decoder, const QStringList& caseNames);

[[noreturn]] void throwInvalidNumberOfKeys(const common::JSONDecoder& decoder);

// An integer in 0...4294967295.
quint32 decodeUInt32(const common::JSONDecoder& decoder);

// An optional text member (absent or null gives nothing).
std::optional<QString> decodeOptionalString(const common::JSONDecoder& decoder, const QString& key);

// Arrays of model values, each written with its own toJSON / read with fromJSON.
template <class T>
QJsonArray toJSONArray(const std::vector<T>& values) {
  QJsonArray array;
  for (const T& value : values) array.append(value.toJSON());
  return array;
}

template <class T>
std::vector<T> fromJSONArray(const common::JSONDecoder& decoder) {
  std::vector<T> out;
  const auto elements = decoder.elements();
  out.reserve(elements.size());
  for (const auto& element : elements) out.push_back(T::fromJSON(element));
  return out;
}

}  // namespace modelcoding
