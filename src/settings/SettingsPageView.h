#pragma once
// The page of one settings pane: its state, its view in a vertical scroll
// area with the page margins, and the refresh of the mirrored settings each
// time the page comes on screen.
#include <QScrollArea>
#include <memory>

#include "settings/SettingsContent.h"

namespace settings {

class SettingsPageView : public QScrollArea {
  Q_OBJECT
 public:
  // `makeView` builds the pane's view over the page's state.
  SettingsPageView(std::unique_ptr<SettingsContent> content,
                   const std::function<QWidget*(SettingsContent&)>& makeView, QWidget* parent = nullptr);
  ~SettingsPageView() override;

  SettingsContent& content() const { return *m_content; }
  QWidget* paneView() const { return m_view; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<SettingsContent> m_content;
  QWidget* m_view;
};

}  // namespace settings
