#pragma once
// A push button whose title ends in "…" when the layout leaves it less room
// than the whole title needs, in place of a title clipped at both ends; it
// asks for the whole title's width and gives way down to a few letters.
// Screen readers keep the whole title.
#include <QPushButton>

namespace ui {

class ElidingPushButton : public QPushButton {
 public:
  explicit ElidingPushButton(QWidget* parent = nullptr);
  ElidingPushButton(const QIcon& icon, const QString& title, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  const QString& title() const { return m_title; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void elide();

  QString m_title;
  QSize m_wholeHint;
  int m_chrome = 0;  // what the button needs besides its title's text
};

}  // namespace ui
