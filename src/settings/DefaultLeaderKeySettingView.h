#pragma once
// The "Default Leader Key" row's content: the summary of the leader key new
// bindings start with, and "Change…", which opens its sheet.
#include <QPointer>
#include <QWidget>

#include "settings/DefaultLeaderKeySetting.h"
#include "settings/DefaultLeaderKeySheet.h"

class QLabel;
class QPushButton;

namespace settings {

class DefaultLeaderKeySettingView : public QWidget {
  Q_OBJECT
 public:
  explicit DefaultLeaderKeySettingView(SettingsContent& content, QWidget* parent = nullptr);

  QLabel* summaryLabel() const { return m_summary; }
  QPushButton* changeButton() const { return m_change; }
  // The open sheet, if any.
  DefaultLeaderKeySheet* sheet() const { return m_sheet; }

  void refresh();

 private:
  void openSheet();
  SettingsContent& m_content;
  DefaultLeaderKeySetting m_setting;
  QLabel* m_summary;
  QPushButton* m_change;
  QPointer<DefaultLeaderKeySheet> m_sheet;
};

}  // namespace settings
