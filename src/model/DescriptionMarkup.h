#pragma once
// The one test of whether a binding's description is HTML, shared by every
// place that shows descriptions (the editor's list and inspector, the hint
// window), so a description looks the same wherever it appears.
#include <QString>

namespace DescriptionMarkup {

// Whether the text holds an opening or closing tag of the small set of HTML
// names a description may use, blanks allowed after the angle bracket and
// around the slash ("< b >", "</ em>"). Only such a text is read as HTML.
bool containsRecognizedHtmlTag(const QString& text);

}  // namespace DescriptionMarkup
