#pragma once
// The Input Activity Log's content: the recorder's entries live, one coloured
// line each, under Record, Pause, Clear and Copy All. The widgets bind to
// InputActivityLogViewModel, which holds the state and the texts.
#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

#include "engine/InputActivityLogViewModel.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QTimer;

class InputActivityLogView : public QWidget {
  Q_OBJECT
 public:
  using Dependencies = InputActivityLogViewModel::Dependencies;

  explicit InputActivityLogView(Dependencies dependencies, QWidget* parent = nullptr);
  ~InputActivityLogView() override;

  InputActivityLogViewModel& model() { return m_model; }
  QTextEdit* textView() const { return m_textView; }
  static QColor color(InputActivityLogFormatter::Tone tone, const QPalette& palette);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void updateTextView(const std::vector<InputActivityLogViewModel::Line>& lines, bool shouldAutoScroll);
  bool isScrolledToBottom() const;

  InputActivityLogViewModel m_model;
  bool m_didInitialScroll = false;
  QString m_currentText;

  QCheckBox* m_record = nullptr;
  QPushButton* m_pause = nullptr;
  QPushButton* m_clear = nullptr;
  QPushButton* m_copy = nullptr;
  QLabel* m_status = nullptr;
  QStackedWidget* m_stack = nullptr;
  QLabel* m_emptyTitle = nullptr;
  QLabel* m_emptyCaption = nullptr;
  QTextEdit* m_textView = nullptr;
  QTimer* m_refreshTimer = nullptr;
};
