#pragma once
// The about pane: the version (a Ctrl+click or Alt+Enter on it reveals the
// developer tools) and the acknowledgements sheet.
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "settings/AboutSettings.h"
#include "settings/ThirdPartyAcknowledgementsSheet.h"

class QPushButton;

namespace settings {

class SettingsContent;

// The version text; a click reports whether it was the reveal gesture. Window
// managers that move windows with Alt-drag (openbox, Xfwm, KWin, Marco) keep
// Alt-clicks to themselves, so a Ctrl+click reveals (an Alt-click too, where
// one arrives), and the text takes the keyboard focus for Alt+Enter.
class VersionTextView : public QLabel {
  Q_OBJECT
 public:
  explicit VersionTextView(const QString& text, QWidget* parent = nullptr);
 Q_SIGNALS:
  void clicked(bool reveals);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

class AboutPaneView : public QWidget {
  Q_OBJECT
 public:
  explicit AboutPaneView(SettingsContent& content, QWidget* parent = nullptr);

  VersionTextView* versionText() const { return m_version; }
  QPushButton* acknowledgementsButton() const { return m_acknowledgements; }
  // The open sheet, or null.
  ThirdPartyAcknowledgementsSheet* acknowledgementsSheet() const { return m_sheet; }
  void showAcknowledgements();

 private:
  SettingsContent& m_content;
  AboutSettingsModel m_model;
  VersionTextView* m_version;
  QPushButton* m_acknowledgements;
  QPointer<ThirdPartyAcknowledgementsSheet> m_sheet;
};

}  // namespace settings
