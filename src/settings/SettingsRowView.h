#pragma once
// The layout pieces every settings pane uses: a titled section, a labelled
// row whose labels form one right-aligned column 140 wide, and footnotes.
#include <QString>
#include <QWidget>

class QLabel;
class QLayout;

namespace settings {

// A titled section: the semibold title, then `content`, 10 apart.
QWidget* settingsSection(const QString& title, QWidget* content, QWidget* parent = nullptr);
// A section of several rows, 10 apart.
QWidget* settingsSection(const QString& title, std::initializer_list<QWidget*> rows, QWidget* parent = nullptr);
// The label in the secondary colour, right-aligned in 140, then `content`.
QWidget* generalRow(const QString& label, QWidget* content, QWidget* parent = nullptr);
// The same row laid out in `row`, whose layout it sets: the label becomes a
// child of `row`, so it can be the buddy of a control that is one too (a
// drop-down is named on the accessibility bus by the label whose buddy it is).
QLabel* generalRowTitle(const QString& label, QWidget* row, QLayout* content);
// A vertical stack aligned leading with `spacing` between the widgets.
QWidget* stack(std::initializer_list<QWidget*> widgets, int spacing, QWidget* parent = nullptr);
// A wrapping footnote in the secondary colour.
QLabel* footnote(const QString& text, QWidget* parent = nullptr);
// A horizontal divider in the separator colour.
QWidget* divider(QWidget* parent = nullptr);

}  // namespace settings
