#pragma once
// Qt's JSON verdict on a text without building its value. A text that only has
// to be judged (a browser message answered with "{}", a request line with a
// parse error, the parts of a request no one reads) costs no memory this way,
// where Qt's document takes up to sixty times the text for many small values.
//
// The verdict is exactly QJsonDocument::fromJson's: the same texts pass, and a
// text that does not gets the same error and offset, so messages built from
// them read the same. Numbers are judged by the same conversions Qt uses.
#include <QJsonParseError>
#include <QtGlobal>

namespace common {

struct JSONCheck {
  QJsonParseError::ParseError error = QJsonParseError::NoError;
  qsizetype offset = 0;          // where Qt reports the error; 0 without one
  qsizetype topLevelCount = 0;   // elements or members of the top container
  bool topLevelIsObject = false;

  bool ok() const { return error == QJsonParseError::NoError; }
  // The error as QJsonParseError gives it.
  QJsonParseError parseError() const;
};

// Qt's parser refuses a document nested more than 1024 deep. A reader that
// only judges a text (and needs no Qt document of it) may take any depth:
// every other verdict stays Qt's.
enum class JSONNesting { limitedAsQt, unlimited };

// As QJsonDocument::fromJson(QByteArray(begin, end - begin)) would judge it,
// bar the nesting limit with JSONNesting::unlimited. Memory beyond the text
// is a bit per level of nesting.
JSONCheck checkJSONDocument(const char* begin, const char* end, JSONNesting nesting = JSONNesting::limitedAsQt);

}  // namespace common
