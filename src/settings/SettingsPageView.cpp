#include "settings/SettingsPageView.h"

#include <QVBoxLayout>

namespace settings {

SettingsPageView::SettingsPageView(std::unique_ptr<SettingsContent> content,
                                   const std::function<QWidget*(SettingsContent&)>& makeView, QWidget* parent)
    : QScrollArea(parent), m_content(std::move(content)) {
  setObjectName(QStringLiteral("key-bindings-options-sheet"));
  setFrameShape(QFrame::NoFrame);
  // The page scrolls with the wheel and scroll bar; Tab goes straight to its controls.
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 20, 24, 20);
  m_view = makeView(*m_content);
  layout->addWidget(m_view, 0, Qt::AlignTop);
  layout->addStretch(1);
  setWidget(page);
  viewport()->setAutoFillBackground(false);
}

SettingsPageView::~SettingsPageView() {
  // The views go before the state they show.
  delete takeWidget();
}

void SettingsPageView::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  m_content->refreshAboutState();
}

}  // namespace settings
