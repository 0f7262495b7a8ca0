#pragma once
// The leader key that new bindings start with: its one-line summary, and the
// sheet's rules: every valid edit is stored at once, an invalid one only
// shows its message, and opening the sheet forgets an earlier message.
#include <QString>
#include <optional>

#include "editor/recording/LeaderKeyEditorState.h"
#include "model/LeaderKey.h"

namespace settings {

class SettingsContent;

class DefaultLeaderKeySetting {
 public:
  explicit DefaultLeaderKeySetting(SettingsContent& content) : m_content(content) {}

  // "Hold Space", "Tap Alt", "Tap Ctrl+K".
  static QString summary(const LeaderKey& leaderKey);
  QString summary() const;

  // "Change…": clears the last error and opens the sheet.
  void openSheet();
  void closeSheet();
  bool isSheetPresented() const;

  // The editor's report: a leader key is stored at once; an error is kept
  // to show and changes nothing.
  void handleResult(const editor::LeaderKeyEditorState::Result& result);
  // The message under the editor; none while the last report was valid.
  std::optional<QString> errorMessage() const;

 private:
  SettingsContent& m_content;
};

}  // namespace settings
