#include "hint/HintText.h"

#include <algorithm>

namespace HintText {

QString sortKey(const QString& text) {
  // Texts below U+0300 (where the combining marks begin) are already NFC.
  for (QChar c : text) {
    if (c.unicode() >= 0x300) return text.normalized(QString::NormalizationForm_C);
  }
  return text;
}

namespace {
inline char16_t scalarOrderUnit(char16_t unit) {
  if (unit >= 0xD800 && unit < 0xE000) return static_cast<char16_t>(unit + 0x2000);
  if (unit >= 0xE000) return static_cast<char16_t>(unit - 0x800);
  return unit;
}
}  // namespace

bool codePointLess(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  const QChar* pa = a.constData();
  const QChar* pb = b.constData();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t ua = pa[i].unicode();
    const char16_t ub = pb[i].unicode();
    if (ua != ub) return scalarOrderUnit(ua) < scalarOrderUnit(ub);
  }
  return a.size() < b.size();
}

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
