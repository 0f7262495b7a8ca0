#pragma once
// A small inline tool that shows the key code of the next key pressed
// anywhere, and hands it to its host ("Use key code").
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace editor {

class KeyCodeRecorder;

class KeyCodeDisplayer : public QWidget {
 public:
  // Without a recorder the process-wide one is used.
  KeyCodeDisplayer(std::function<void(int keyCode)> useKeyCodeHandler, QWidget* parent = nullptr,
                   KeyCodeRecorder* recorder = nullptr);

  bool isRecording() const { return m_isRecording; }
  QString text() const { return m_text; }
  // The shown text as a key code (0 to 65535), if it is one.
  std::optional<int> currentKeyCode() const;

  void startRecording();
  void stopRecording();
  void useKeyCode();

  QPushButton* lookupButton() const { return m_button; }
  QToolButton* useButton() const { return m_use; }
  QLabel* textLabel() const { return m_label; }

 private:
  KeyCodeRecorder& recorder();
  void setText(const QString& text);
  void clearFocusedControl();

  std::function<void(int)> m_useKeyCodeHandler;
  KeyCodeRecorder* m_recorder;
  bool m_isRecording = false;
  QString m_text;
  QPushButton* m_button;
  QLabel* m_label;
  QToolButton* m_use;
};

}  // namespace editor
