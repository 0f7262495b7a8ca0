#include "hint/HintText.h"

namespace HintText {

QueryMatcher::QueryMatcher(const QString& query)
    : m_query(query.trimmed()), m_foldedQuery(m_query.toCaseFolded()) {}

bool QueryMatcher::matchesFolded(QStringView foldedText) const {
  // Simple case folding maps one UTF-16 unit to one, as the case-insensitive
  // search compares them, so folding both sides first finds the same matches.
  return m_foldedQuery.isEmpty() || foldedText.contains(m_foldedQuery, Qt::CaseSensitive);
}

bool QueryMatcher::matches(QStringView text) const {
  return m_query.isEmpty() || text.contains(m_query, Qt::CaseInsensitive);
}

}  // namespace HintText
