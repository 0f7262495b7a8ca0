#pragma once
// The symbol icons of the editor's views: bundled SVGs drawn in a colour of
// the palette (or a given colour) at any size, so they stay crisp and follow
// light and dark palettes.
#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace ui {

bool hasSymbol(const QString& name);
QStringList symbolNames();

QPixmap symbolPixmap(const QString& name, const QColor& color, QSize size, qreal devicePixelRatio = 1);
// An icon that takes its colour from the application palette when painted:
// the role's normal colour, the disabled one for disabled widgets.
QIcon symbolIcon(const QString& name, QPalette::ColorRole role = QPalette::ButtonText);
// An icon in one fixed colour (the disabled form is faded).
QIcon symbolIcon(const QString& name, const QColor& color);

}  // namespace ui
