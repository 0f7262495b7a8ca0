#pragma once
// Text rules the hint window shares with the engine's hint search: the key-name
// order and the query match. Both sides must agree, or the highlighted search
// result and the binding that Return runs differ.
#include <QString>
#include <QStringView>

#include "engine/HintSearch.h"

namespace HintText {

// The canonical (NFC) form that key names are compared in, and their order:
// the engine's own.
inline QString sortKey(const QString& text) { return HintSearch::canonicalForm(text); }
inline bool codePointLess(const QString& a, const QString& b) { return HintSearch::scalarLess(a, b); }

// A search query as the engine matches it: white space and line breaks
// removed from both ends; an empty query matches everything.
class QueryMatcher {
 public:
  explicit QueryMatcher(const QString& query);
  bool isEmpty() const { return m_query.isEmpty(); }
  // Case-insensitive containment with Unicode case folding.
  bool matches(QStringView text) const;
  // The same for a text already case-folded (QString::toCaseFolded), which
  // saves folding it again for every query.
  bool matchesFolded(QStringView foldedText) const;

 private:
  QString m_query;
  QString m_foldedQuery;
};

}  // namespace HintText
