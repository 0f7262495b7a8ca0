#pragma once
// Edits one leader key in its three forms (hold keeping the quick tap, hold
// removing it, tap a hot key) and reports a leader or an error after every
// edit. The rules live in LeaderKeyEditorState.
#include <QLineEdit>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "editor/recording/KeyEngineSwitch.h"
#include "editor/recording/LeaderKeyEditorState.h"

class QCheckBox;
class QComboBox;
class QButtonGroup;
class QToolButton;

namespace platform {
class KeyObserver;
}
namespace ui {
class FittingStack;
}

namespace editor {

class ConfigurationLeaderKeyView;
class KeyCodeDisplayer;
class KeyCodeRecorder;
class NamedShortcutStore;

// A key-code field that takes digits only: typed non-digits are dropped,
// pasted text keeps its digits, shortcuts and editing keys still work.
class NumericKeyCodeTextField : public QLineEdit {
 public:
  explicit NumericKeyCodeTextField(QWidget* parent = nullptr);
  std::function<void(const QString&)> didChange;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void filterText();
};

class LeaderKeyView : public QWidget {
 public:
  struct Environment {
    NamedShortcutStore* shortcutStore = nullptr;
    KeyEngineSwitch engine;
    std::function<void(const QUrl&)> openURL;
    // The key-code lookup's recorder; without one the view makes its own on
    // the first lookup, watching `keyObserver`, and its later lookups reuse it.
    std::shared_ptr<KeyCodeRecorder> keyCodeRecorder;
    platform::KeyObserver* keyObserver = nullptr;
  };

  LeaderKeyView(const LeaderKey& initialLeaderKey,
                std::function<void(const LeaderKeyEditorState::Result&)> newLeaderKeyResultHandler,
                Environment environment, QWidget* parent = nullptr);

  static QUrl helpURL();

  const LeaderKeyEditorState& state() const { return m_state; }
  QComboBox* kindPicker() const { return m_kindPicker; }
  QCheckBox* keepTapToggle() const { return m_keepTap; }
  QButtonGroup* holdKeyPicker() const { return m_holdKeyGroup; }
  QComboBox* removeTapPicker() const { return m_removePicker; }
  NumericKeyCodeTextField* keepCustomField() const { return m_keepField; }
  NumericKeyCodeTextField* removeCustomField() const { return m_removeField; }
  ConfigurationLeaderKeyView* tapView() const { return m_tapView; }

 private:
  std::shared_ptr<KeyCodeRecorder> keyCodeRecorder();
  void handleChange();
  void refresh();
  void clearFocusedControl();
  QWidget* customKeyCodeBlock(LeaderKeyEditorState::HoldForm form, NumericKeyCodeTextField*& field);

  LeaderKeyEditorState m_state;
  std::function<void(const LeaderKeyEditorState::Result&)> m_handler;
  Environment m_environment;
  QComboBox* m_kindPicker = nullptr;
  ui::FittingStack* m_forms = nullptr;
  QWidget* m_tapPage = nullptr;
  ConfigurationLeaderKeyView* m_tapView = nullptr;
  QCheckBox* m_keepTap = nullptr;
  ui::FittingStack* m_holdChoices = nullptr;
  QButtonGroup* m_holdKeyGroup = nullptr;
  QWidget* m_keepCustomBlock = nullptr;
  NumericKeyCodeTextField* m_keepField = nullptr;
  QComboBox* m_removePicker = nullptr;
  QWidget* m_removeCustomBlock = nullptr;
  NumericKeyCodeTextField* m_removeField = nullptr;
};

}  // namespace editor
