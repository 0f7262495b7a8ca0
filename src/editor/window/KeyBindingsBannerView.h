#pragma once
// One information row above the list: a symbol, a headline with a second
// line under it, and an optional control or note at the trailing end, on the
// control background.
#include <QWidget>

class QFrame;
class QLabel;

namespace editor {

class KeyBindingsBannerView : public QWidget {
 public:
  KeyBindingsBannerView(const QString& symbol, const QString& title, const QString& subtitle,
                        QWidget* parent = nullptr);
  void setSymbol(const QString& symbol);
  void setTitle(const QString& title);
  // A path-like second line stays on one line, elided in the middle, with
  // the whole text as its tool tip.
  void setSubtitle(const QString& subtitle, bool elideMiddle = false);
  // The trailing control or note; the banner owns it.
  void setTrailingWidget(QWidget* widget);
  QLabel* titleLabel() const { return m_title; }
  QLabel* subtitleLabel() const { return m_subtitle; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refreshSymbol();
  void elide();

  QString m_symbolName;
  QLabel* m_symbol;
  QLabel* m_title;
  QLabel* m_subtitle;
  QWidget* m_trailing = nullptr;
  QString m_fullSubtitle;
  bool m_elideMiddle = false;
};

// The 1 px separator line under banners, bars and rows of the window.
QFrame* makeKeyBindingsDivider(QWidget* parent);

}  // namespace editor
