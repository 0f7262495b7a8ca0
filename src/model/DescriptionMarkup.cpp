#include "model/DescriptionMarkup.h"

#include <QRegularExpression>

namespace DescriptionMarkup {

bool containsRecognizedHtmlTag(const QString& text) {
  // Cheap first: most descriptions have no angle bracket at all.
  if (!text.contains(QLatin1Char('<'))) return false;
  static const QRegularExpression pattern(
      QStringLiteral("<\\s*/?\\s*(a|b|br|code|div|em|font|h[1-6]|i|li|mark|ol|p|pre|s|small|span|strong|sub|sup|u|ul)"
                     "\\b[^>]*>"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern.match(text).hasMatch();
}

}  // namespace DescriptionMarkup
