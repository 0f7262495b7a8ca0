#pragma once
// Shows a binding's description: rich text when the HTML gate lets it through
// (never loading any image or other resource the markup names), otherwise
// plain text exactly as typed, so "a < b" shows verbatim.
#include <QWidget>
#include <memory>

class QTextDocument;

namespace editor {

class ActionDescriptionView : public QWidget {
 public:
  explicit ActionDescriptionView(const QString& description = QString(), QWidget* parent = nullptr);
  ~ActionDescriptionView() override;

  void setDescription(const QString& description);
  bool isRichText() const { return m_richText; }
  QString displayedText() const;
  QTextDocument* document() const { return m_document.get(); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::unique_ptr<QTextDocument> m_document;
  bool m_richText = false;
};

}  // namespace editor
