#pragma once
// The about and updates panes without a screen: the one text of the app's
// version, copying it, revealing the developer tools with a modifier click, and
// the release notes that follow the pre-release switch. There is no updater
// on this desktop: the system's package manager updates a packaged Orvane, and
// whoever built one from source builds the next.
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace settings {

class SettingsContent;

namespace AboutSettings {

// "Orvane <short version> (<build>)", "unknown" for a part that is missing.
QString versionString(const std::optional<QString>& shortVersion, const std::optional<QString>& build);
QString versionString();  // of this program

// The release notes: the pre-release changelog while pre-release notes are on.
QUrl changelogURL(bool allowBetaUpdates);

// Whether the program at `programPath` came with the system's packages (it is
// in /usr/bin, where distributions and Orvane's Debian package put it) rather
// than built from source (a build folder, /usr/local or the home folder).
bool isSystemPackage(const QString& programPath);
bool isSystemPackage();  // the running program

// What "Check for Updates..." and the updates pane say: who keeps this
// Orvane up to date.
struct UpdateTexts {
  QString title;   // one line
  QString detail;  // what to do
};
UpdateTexts updateTexts(bool systemPackage);
inline const QString kWebsiteHost = QStringLiteral("https://orvane.tirl.name");

}  // namespace AboutSettings

class AboutSettingsModel {
 public:
  explicit AboutSettingsModel(SettingsContent& content) : m_content(content) {}

  // Clears the clipboard, puts the version text on it, and shows "Copied" for
  // 1.5 s; `changed` runs when the title changes.
  void copyVersion(std::function<void()> changed);
  // A click on the version text: the reveal gesture (`reveals`) stores that the
  // developer tools show and posts "OrvaneOpenDeveloperSettings"; returns whether it did.
  bool versionClicked(bool reveals);

  bool allowBetaUpdates() const;
  // Stores "AllowBetaUpdates" at once.
  void setAllowBetaUpdates(bool allow);
  // Opens the release notes for the switch as it stands.
  void openChangelog();

 private:
  SettingsContent& m_content;
};

}  // namespace settings
