#pragma once
// Error messages repeat what the user gave them (an option's value, a tool
// argument, a value read from a file) so that the user sees which one was
// refused. A value of any length must not make the message as long as the
// value: it is repeated as its start, cut where a character ends.
#include <QString>

namespace common {

// The most user-perceived characters of a value that a message repeats.
inline constexpr qsizetype kInputExcerptLength = 80;

// `text` as it is when it is short; otherwise its first kInputExcerptLength
// user-perceived characters followed by "…".
QString inputExcerpt(const QString& text);

}  // namespace common
