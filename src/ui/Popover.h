#pragma once
// A popover: a frameless popup with rounded corners that holds one content
// widget and opens next to an anchor widget, flipping above it when there is
// no room below. It closes on a click outside or Escape.
#include <QFrame>
#include <QPointer>

namespace ui {

class Popover : public QFrame {
 public:
  explicit Popover(QWidget* content, QWidget* parent = nullptr);
  // Places the popover under (or over) the anchor, inside the anchor's screen.
  void showAt(QWidget* anchor);
  QWidget* content() const { return m_content; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QWidget> m_content;
};

}  // namespace ui
