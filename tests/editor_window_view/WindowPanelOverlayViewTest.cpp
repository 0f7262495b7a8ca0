#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "editor/window/WindowPanelOverlayView.h"

namespace {

using editor::WindowCenteredModalView;
using editor::WindowTrailingPanelView;

// A card or panel content with a title and blank room around it.
QWidget* contentWithTitle() {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(20, 20, 20, 20);
  auto* title = new QLabel(QStringLiteral("Title"), content);
  title->setObjectName(QStringLiteral("title"));
  layout->addWidget(title);
  layout->addStretch(1);
  content->setMinimumSize(200, 160);
  return content;
}

// Presses on the overlay's layer (its content, a label in it, its blank
// room) stay there; only a press on the scrim beside it runs the scrim
// action. Both in-window overlays, a centred card and a trailing panel.
TEST(WindowPanelOverlay, OnlyAPressOnTheScrimRunsTheScrimAction) {
  for (const bool trailing : {false, true}) {
    SCOPED_TRACE(trailing ? "trailing panel" : "centred card");
    QWidget window;
    window.resize(800, 500);
    int scrimClicks = 0;
    QWidget* layer = nullptr;
    QWidget* overlay = nullptr;
    if (trailing) {
      WindowTrailingPanelView::Options options;
      options.panelInsets = QMarginsF(0, 12, 12, 12);
      options.scrimAction = [&] { ++scrimClicks; };
      options.width = [] { return 300.0; };
      auto* view = new WindowTrailingPanelView(std::move(options), &window);
      view->setContent(contentWithTitle());
      view->setPresented(true, false);
      layer = view->panel();
      overlay = view;
    } else {
      auto* view = new WindowCenteredModalView([&] { ++scrimClicks; }, &window);
      view->setContent(contentWithTitle());
      view->setPresented(true);
      layer = view->card();
      overlay = view;
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* title = layer->findChild<QLabel*>(QStringLiteral("title"));
    ASSERT_TRUE(title);
    QTest::mouseClick(title, Qt::LeftButton);
    // Blank room at the foot of the layer, where the press lands on whatever is drawn there.
    const QPoint blank(layer->width() / 2, layer->height() - 10);
    QWidget* under = layer->childAt(blank);
    ASSERT_NE(under, title);
    QTest::mouseClick(under ? under : layer, Qt::LeftButton, {}, under ? under->mapFrom(layer, blank) : blank);
    EXPECT_EQ(scrimClicks, 0) << "a press inside the layer ran the scrim action";
    // Beside the layer: the scrim.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, overlay->height() / 2));
    EXPECT_EQ(scrimClicks, 1);
  }
}

}  // namespace
