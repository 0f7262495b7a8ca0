#pragma once
// Finding where the parts of a JSON text begin and end without reading them:
// large documents are split this way so that their parts can be read on
// several threads, or not at all. Only the structure is followed (quotes,
// escapes, brackets); whether the text is valid JSON is checked elsewhere.
namespace common {

// Past white space (space, tab, line feed, carriage return).
const char* skipJSONSpace(const char* p, const char* end);
// The end of the string whose opening quote is at `p`, or null.
const char* skipJSONString(const char* p, const char* end);
// The end of the value that starts at `p`, or null (also when containers nest
// more than 1024 deep).
const char* skipJSONValue(const char* p, const char* end);
// The first quote or bracket at or after `p`; `end` if none.
const char* nextJSONStructural(const char* p, const char* end);

}  // namespace common
