/*
 * Shows the code of the last pressed key while a lookup runs and passes it to the host on request.
 * The shown text is the central state: setText() derives the label, the use button and the lookup
 * button's caption from it and m_isRecording, so m_isRecording must be changed before setText() is
 * called. Key codes come from a KeyCodeRecorder through a queued call, and stopping clears the
 * text again.
 */
#include "editor/recording/KeyCodeDisplayer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

#include "editor/recording/KeyCodeRecorder.h"
#include "ui/SymbolIcon.h"

namespace editor {

KeyCodeDisplayer::KeyCodeDisplayer(std::function<void(int)> useKeyCodeHandler, QWidget* parent,
                                   RecorderProvider recorder)
    : QWidget(parent), m_useKeyCodeHandler(std::move(useKeyCodeHandler)), m_recorderProvider(std::move(recorder)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  m_button = new QPushButton(tr("Look up key code"), this);
  m_button->setObjectName(QStringLiteral("key-code-lookup-button"));
  m_button->setFocusPolicy(Qt::NoFocus);
  connect(m_button, &QPushButton::clicked, this, [this] {
    if (m_isRecording) {
      stopRecording();
    } else {
      startRecording();
    }
  });
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("key-code-lookup-text"));
  QFont footnote = font();
  // Slightly smaller than the widget's font but at least 7 points: 10 becomes 8.5, while 8 would
  // be 6.5 and becomes 7.
  footnote.setPointSizeF(std::max(7.0, font().pointSizeF() - 1.5));
  m_label->setFont(footnote);
  // Reserves room for the prompt, so the use button doesn't shift when the text changes to a short
  // number.
  m_label->setMinimumWidth(m_label->fontMetrics().horizontalAdvance(tr("Start typing...")) + 4);
  m_use = new QToolButton(this);
  m_use->setObjectName(QStringLiteral("key-code-lookup-use-button"));
  m_use->setIcon(ui::symbolIcon(QStringLiteral("arrow.up.to.line")));
  m_use->setAccessibleName(tr("Use key code"));
  m_use->setToolTip(tr("Fill the custom key code and stop lookup"));
  m_use->setFocusPolicy(Qt::NoFocus);
  m_use->setAutoRaise(true);
  connect(m_use, &QToolButton::clicked, this, [this] { useKeyCode(); });
  row->addWidget(m_button);
  row->addWidget(m_label);
  row->addWidget(m_use);
  row->addStretch(1);
  setText(QString());
}

// Created on first use and kept for later lookups.
KeyCodeRecorder& KeyCodeDisplayer::recorder() {
  if (!m_recorder) m_recorder = m_recorderProvider ? m_recorderProvider() : std::make_shared<KeyCodeRecorder>(nullptr);
  return *m_recorder;
}

std::optional<int> KeyCodeDisplayer::currentKeyCode() const {
  bool ok = false;
  const uint value = m_text.toUInt(&ok, 10);
  // toUInt() also accepts a leading plus sign or spaces, so the first character must be a digit.
  // "36" gives 36; "70000" and the typing prompt give nothing, which keeps the use button
  // disabled.
  if (!ok || value > 65535 || m_text.isEmpty() || !m_text.front().isDigit()) return std::nullopt;
  return static_cast<int>(value);
}

void KeyCodeDisplayer::setText(const QString& text) {
  m_text = text;
  m_label->setText(text);
  m_use->setEnabled(currentKeyCode().has_value());
  m_button->setText(m_isRecording ? tr("Stop") : tr("Look up key code"));
}

void KeyCodeDisplayer::startRecording() {
  m_isRecording = true;
  setText(tr("Start typing..."));
  clearFocusedControl();
  // Codes arrive on the observer's thread; the text changes on ours.
  QPointer<KeyCodeDisplayer> self(this);
  recorder().setChangeHandler([self](int keyCode) {
    QMetaObject::invokeMethod(
        qApp,
        [self, keyCode] {
          // The queued call may run after the widget is gone or the lookup has stopped, so both
          // are checked here, on the application's thread.
          if (self && self->m_isRecording) self->setText(QString::number(keyCode));
        },
        Qt::QueuedConnection);
  });
  recorder().enable();
}

void KeyCodeDisplayer::stopRecording() {
  m_isRecording = false;
  setText(QString());
  clearFocusedControl();
  recorder().stop();
}

void KeyCodeDisplayer::useKeyCode() {
  // The code is handed over first, because stopRecording() clears the text it is read from.
  if (const auto code = currentKeyCode(); code && m_useKeyCodeHandler) m_useKeyCodeHandler(*code);
  stopRecording();
}

void KeyCodeDisplayer::clearFocusedControl() {
  QPointer<QWidget> top = window();
  // Deferred to the next turn of the event loop, so it acts on the focus left once the current
  // event is handled. With no control focused, a key pressed for the lookup isn't typed into a
  // field as well.
  QTimer::singleShot(0, this, [top] {
    if (!top || !top->isActiveWindow()) return;
    if (QWidget* focused = top->focusWidget()) focused->clearFocus();
  });
}

}  // namespace editor
