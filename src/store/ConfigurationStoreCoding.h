#pragma once
// Fast paths for reading and writing large configuration documents. The
// document stores every binding twice (as trees and as the flat "bindings"
// list that older readers use). Reading therefore checks the syntax of the
// whole text on a second thread, reads only the members that decoding uses,
// and reads and decodes the first-level nodes of the trees in parallel.
// Writing encodes the rows and nodes in parallel into one text. Both produce
// exactly what AppConfiguration::decode / encode produce; anything unusual
// (duplicate keys, escaped member names, a missing or null tree list, any
// failure at all) falls back to the plain path, which also gives the exact
// error.
#include <QByteArray>

#include "model/AppConfiguration.h"

namespace ConfigurationStoreCoding {

// As AppConfiguration::decode, faster. Throws common::DecodingError.
AppConfiguration decode(const QByteArray& bytes);
// The fast path alone; nullopt where it does not apply or fails.
std::optional<AppConfiguration> tryFastDecode(const QByteArray& bytes);

// As AppConfiguration::encode() (pretty), faster. Throws EncodingError.
QByteArray encode(const AppConfiguration& configuration);

}  // namespace ConfigurationStoreCoding
