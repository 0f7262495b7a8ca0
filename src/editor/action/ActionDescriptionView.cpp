/*
 * Lays out and paints a description through a single QTextDocument, which setDescription fills and
 * the sizing and painting methods share. The text width on that document is working state: each of
 * these methods sets the width it needs before measuring or drawing, and must not rely on one left
 * by another.
 */
#include "editor/action/ActionDescriptionView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextDocument>

#include "editor/action/ActionDescriptionText.h"

namespace editor {

namespace {

// Descriptions come from configuration files: their markup may name images
// or style sheets, which are never fetched or read.
class NoResourceDocument final : public QTextDocument {
 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

ActionDescriptionView::ActionDescriptionView(const QString& description, QWidget* parent)
    : QWidget(parent), m_document(std::make_unique<NoResourceDocument>()) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  m_document->setDocumentMargin(0);
  setDescription(description);
}

// Defined here because unique_ptr needs the complete QTextDocument type, which the header only
// declares.
ActionDescriptionView::~ActionDescriptionView() = default;

void ActionDescriptionView::setDescription(const QString& description) {
  m_document->setDefaultFont(font());
  const auto display = ActionDescriptionText::display(description);
  m_richText = false;
  if (display.form == ActionDescriptionText::Form::html) {
    m_document->setHtml(display.text);
    m_richText = !m_document->isEmpty();
  }
  // Serves plain descriptions and also HTML that left the document empty, so the user sees the
  // source text and not a blank area.
  if (!m_richText) m_document->setPlainText(ActionDescriptionText::plainText(description));
  setAccessibleName(m_document->toPlainText());
  updateGeometry();
  update();
}

QString ActionDescriptionView::displayedText() const { return m_document->toPlainText(); }

int ActionDescriptionView::heightForWidth(int width) const {
  m_document->setTextWidth(width);
  return static_cast<int>(std::ceil(m_document->size().height()));
}

QSize ActionDescriptionView::sizeHint() const {
  // A width of -1 turns wrapping off, so the size gives the natural width. Text 600 wide is then
  // capped at 420 and its height measured wrapped at 420.
  m_document->setTextWidth(-1);
  const QSizeF ideal = m_document->size();
  return {static_cast<int>(std::ceil(std::min(ideal.width(), 420.0))), heightForWidth(static_cast<int>(std::min(ideal.width(), 420.0)))};
}

void ActionDescriptionView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  m_document->setTextWidth(width());
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  // The document draws with the Text role, which is meant for input fields; using WindowText makes
  // it match ordinary labels.
  context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
  m_document->documentLayout()->draw(&painter, context);
}

void ActionDescriptionView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // The document keeps its own default font and does not follow the widget's.
    m_document->setDefaultFont(font());
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

}  // namespace editor
