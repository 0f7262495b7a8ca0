#pragma once
// A small inline tool that shows the key code of the next key pressed
// anywhere, and hands it to its host ("Use key code").
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace editor {

class KeyCodeRecorder;

class KeyCodeDisplayer : public QWidget {
 public:
  // `recorder` gives the key-code recorder on the first lookup (lookups of one
  // editor share it); without one the lookup has no key observer and shows
  // that it cannot record.
  using RecorderProvider = std::function<std::shared_ptr<KeyCodeRecorder>()>;
  KeyCodeDisplayer(std::function<void(int keyCode)> useKeyCodeHandler, QWidget* parent = nullptr,
                   RecorderProvider recorder = {});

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
  RecorderProvider m_recorderProvider;
  std::shared_ptr<KeyCodeRecorder> m_recorder;
  bool m_isRecording = false;
  QString m_text;
  QPushButton* m_button;
  QLabel* m_label;
  QToolButton* m_use;
};

}  // namespace editor
