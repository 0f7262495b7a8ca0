#pragma once
// The updates pane: the version with a copy button, the release notes (the
// pre-release ones while "Show pre-release notes" is on) and what keeps
// Orvane up to date here: the system's package manager for a packaged Orvane,
// a new build for one built from source. Orvane has no updater
// of its own, so the pane offers no update check and no automatic-check switch.
#include <QWidget>

#include "settings/AboutSettings.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace settings {

class SettingsContent;

class UpdatesPaneView : public QWidget {
  Q_OBJECT
 public:
  explicit UpdatesPaneView(SettingsContent& content, QWidget* parent = nullptr);

  QPushButton* copyButton() const { return m_copy; }
  QPushButton* changelogButton() const { return m_changelog; }
  QCheckBox* preReleaseToggle() const { return m_preRelease; }
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  SettingsContent& m_content;
  AboutSettingsModel m_model;
  QPushButton* m_copy;
  QPushButton* m_changelog;
  QCheckBox* m_preRelease;
};

}  // namespace settings
