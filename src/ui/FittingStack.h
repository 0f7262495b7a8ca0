#pragma once
// A stack of pages that takes the size of the page it shows, not of its
// largest page, so switching forms does not leave empty space.
#include <QStackedWidget>

namespace ui {

class FittingStack : public QStackedWidget {
 public:
  explicit FittingStack(QWidget* parent = nullptr) : QStackedWidget(parent) {
    connect(this, &QStackedWidget::currentChanged, this, [this] { fit(); });
  }
  int addPage(QWidget* page) {
    const int index = addWidget(page);
    fit();
    return index;
  }

 private:
  void fit() {
    for (int i = 0; i < count(); ++i) {
      QWidget* page = widget(i);
      const bool current = i == currentIndex();
      page->setSizePolicy(current ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                          current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    updateGeometry();
    adjustSize();
  }
};

}  // namespace ui
