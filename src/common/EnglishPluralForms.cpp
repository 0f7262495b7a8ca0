/*
 * Finds a singular by scanning the table in order for an exact match of context and plural text.
 */
#include "common/EnglishPluralForms.h"

#include <cstring>

namespace common {

EnglishPluralForms::EnglishPluralForms(std::vector<Text> texts, QObject* parent)
    : QTranslator(parent), m_texts(std::move(texts)) {}

QString EnglishPluralForms::translate(const char* context, const char* sourceText, const char*, int n) const {
  // A null result sends Qt on to other translators, then the source text.
  if (n != 1 || !context || !sourceText) return {};
  for (const Text& text : m_texts) {
    if (std::strcmp(text.context, context) == 0 && std::strcmp(text.plural, sourceText) == 0) {
      return QString::fromUtf8(text.singular);
    }
  }
  return {};
}

}  // namespace common
