#pragma once
// Small drawing helpers shared by the list table and the outline: fonts of
// the text styles, labels in palette roles, severity colours, the keyboard
// focus frame and the icon of an application path.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <functional>

#include "editor/list/FindingTexts.h"

class QPainter;
class QRectF;

namespace editor {

enum class TextStyle { body, callout, footnote, caption, headline };
enum class TextTone { primary, secondary, tertiary, accent };

QFont styledFont(const QFont& base, TextStyle style, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(const QFont& base, TextStyle style, QFont::Weight weight = QFont::Normal);
QColor toneColor(const QPalette& palette, TextTone tone);
QColor severityColor(const QPalette& palette, FindingSeverity severity);
// A label with the font and tone; word-wrapped when asked.
QLabel* styledLabel(const QString& text, TextStyle style, TextTone tone, QWidget* parent = nullptr, bool wrap = false,
                    QFont::Weight weight = QFont::Normal);

// The ring that shows where the keyboard is (the table's current row, the
// outline's cursor row), drawn inside `rect` in the accent colour.
void paintKeyboardFocusFrame(QPainter& painter, const QRectF& rect, const QColor& accent);

// The icon of an application or file path. The desktop sets the provider;
// without one the file-type icon of the path, or a generic application icon.
using PathIconProvider = std::function<QIcon(const QString& path)>;
void setPathIconProvider(PathIconProvider provider);
QIcon iconForPath(const QString& path);

}  // namespace editor
