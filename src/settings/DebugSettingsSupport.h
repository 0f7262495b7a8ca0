#pragma once
// The developer pane without a screen: its switches, the test toasts, the
// configuration folder and the command lines for the command-line tool.
#include <QString>
#include <functional>
#include <vector>

#include "settings/SettingsContent.h"

namespace settings {

namespace DebugSettingsSupport {

struct TestToast {
  const char* message;
  const char* symbol;
};
// Six toasts of different lengths, shown in turn.
const std::vector<TestToast>& testToasts();

// One switch of the pane: its row label, title, help text (may be empty) and setting.
struct Switch {
  const char* row;
  const char* title;
  const char* help;
  const StoredBoolSetting* setting;
};
const std::vector<Switch>& debugInterfaceSwitches();

// The capacity of the input activity recorder, named in the pane's footnote.
inline constexpr int kInputActivityCapacity = 1000;

// `path` between single quotes, each single quote in it written as '\'',
// so that a POSIX shell reads it back unchanged whatever it holds.
QString shellQuoted(const QString& path);
// Three command lines for the tool at `cliPath`, joined by line feeds.
QString cliCommandsText(const QString& cliPath);

}  // namespace DebugSettingsSupport

class DebugSettingsModel {
 public:
  explicit DebugSettingsModel(SettingsContent& content) : m_content(content) {}

  // Shows test toast number index modulo 6 for 4 seconds.
  void showTestToast(int index);
  // Shows toastTestIndex's toast and moves the index on.
  void showNextTestToast();
  // Creates the data folder (~/.local/share/Orvane) when needed and opens it
  // in the file manager; returns the folder.
  QString openConfigFolder(const QString& folder);
  QString openConfigFolder();
  // Puts cliCommandsText(cliPath) on the clipboard and shows "Copied" for 1.5 s.
  void copyCLICommands(const QString& cliPath, std::function<void()> changed);
  // Stores the switch; the AI switch also reloads the panes, staying on this one.
  void setSwitch(const StoredBoolSetting& setting, bool on);
  // Stores that the developer tools are hidden and posts "OrvaneHideDeveloperSettings".
  void hideDeveloperTools();
  void showInputActivityLog();

 private:
  SettingsContent& m_content;
};

}  // namespace settings
