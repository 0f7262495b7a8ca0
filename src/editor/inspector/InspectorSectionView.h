#pragma once
// One block of the inspector: an optional title over its content, then 10
// points of space closed by a faint separator line. Every block of the
// single-binding layout ends this way, titled or not.
#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace editor {

class InspectorSectionView : public QWidget {
 public:
  // An empty title gives an untitled block.
  InspectorSectionView(const QString& title, QWidget* content, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return m_title; }
  QWidget* content() const { return m_content; }
  void setTitle(const QString& title);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void style();

  QLabel* m_title;
  QWidget* m_content;
};

// A caption in the secondary colour, optionally semibold, wrapping.
QLabel* makeSecondaryCaption(const QString& text, bool semibold = false, QWidget* parent = nullptr);
// A plain widget stacking its children with `spacing` between them, no margins.
QWidget* makeColumn(QWidget* parent, int spacing = 8);
// The footnote-sized variant.
QLabel* makeSecondaryFootnote(const QString& text, QWidget* parent = nullptr);
// The prominent (accent-filled) look of a window's main button.
void makeProminent(QAbstractButton* button);
// Sets a label's text colour to the palette's secondary label colour.
void useSecondaryColor(QWidget* widget);

}  // namespace editor
