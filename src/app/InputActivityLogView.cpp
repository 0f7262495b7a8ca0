/*
 * Shows the input activity log as coloured text under record, pause, clear and copy controls, or a
 * placeholder page when there is nothing to show. The controls keep no log state: a click goes to
 * the view model, whose changed signal brings the new state back through rebuild(). A timer
 * started when the view is shown ticks the model every 500 ms. The text is replaced as a whole,
 * but only when it differs, and selection and scroll position are then put back so that a refresh
 * does not disturb reading.
 */
#include "app/InputActivityLogView.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/SystemColors.h"

InputActivityLogView::InputActivityLogView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_model(std::move(dependencies)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* controls = new QWidget(this);
  auto* row = new QHBoxLayout(controls);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(12);
  m_record = new QCheckBox(tr("Record"), controls);
  m_record->setToolTip(
      tr("Capture key events, engine decisions, executed actions, and app switches. Kept in memory only."));
  // Set before the signal is connected, so the starting state is not sent back to the model as a
  // toggle.
  m_record->setChecked(m_model.isRecordingEnabled());
  connect(m_record, &QCheckBox::toggled, this, [this](bool on) { m_model.setRecordingEnabled(on); });
  m_pause = new QPushButton(tr("Pause"), controls);
  m_pause->setToolTip(tr("Pause the display to inspect entries. Recording continues in the background."));
  connect(m_pause, &QPushButton::clicked, this, [this] { m_model.setPaused(!m_model.isPaused()); });
  m_clear = new QPushButton(tr("Clear"), controls);
  connect(m_clear, &QPushButton::clicked, this, [this] { m_model.clearLog(); });
  m_copy = new QPushButton(tr("Copy All"), controls);
  m_copy->setToolTip(
      tr("Copy the full log with app and preference context, ready to paste for support or an AI assistant."));
  connect(m_copy, &QPushButton::clicked, this, [this] { m_model.copyAll(); });
  m_status = new QLabel(controls);
  // A palette role instead of a fixed colour lets the label follow a change of theme.
  m_status->setForegroundRole(QPalette::PlaceholderText);
  QFont caption = m_status->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  m_status->setFont(caption);
  row->addWidget(m_record);
  row->addWidget(m_pause);
  row->addWidget(m_clear);
  row->addWidget(m_copy);
  row->addStretch(1);
  row->addWidget(m_status);
  layout->addWidget(controls);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  layout->addWidget(divider);

  m_stack = new QStackedWidget(this);
  auto* empty = new QWidget(m_stack);
  auto* emptyLayout = new QVBoxLayout(empty);
  emptyLayout->setSpacing(8);
  emptyLayout->addStretch(1);
  m_emptyTitle = new QLabel(empty);
  m_emptyTitle->setAlignment(Qt::AlignCenter);
  m_emptyTitle->setForegroundRole(QPalette::PlaceholderText);
  m_emptyCaption = new QLabel(
      tr("Turn on Record to capture key events, engine decisions, actions, and app switches."), empty);
  m_emptyCaption->setAlignment(Qt::AlignCenter);
  m_emptyCaption->setForegroundRole(QPalette::PlaceholderText);
  m_emptyCaption->setFont(caption);
  emptyLayout->addWidget(m_emptyTitle);
  emptyLayout->addWidget(m_emptyCaption);
  emptyLayout->addStretch(1);
  // This is page 0 of the stack and the text view added below is page 1. rebuild() selects them by
  // number, so the order matters.
  m_stack->addWidget(empty);

  m_textView = new QTextEdit(m_stack);
  m_textView->setReadOnly(true);
  // Each update rewrites the whole document, so an undo history would only hold on to old copies
  // of the log.
  m_textView->setUndoRedoEnabled(false);
  m_textView->setLineWrapMode(QTextEdit::NoWrap);
  m_textView->setFrameShape(QFrame::NoFrame);
  m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_textView->document()->setDocumentMargin(10);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(11.5);
  m_textView->setFont(mono);
  connect(m_textView, &QTextEdit::selectionChanged, this, [this] {
    const bool active = m_textView->textCursor().hasSelection();
    // The signal also fires while a selection merely grows or shrinks; the model is told only when
    // it changes between some and none.
    if (active == m_model.isTextSelectionActive()) return;
    // Never change state in the middle of the update that moved the selection.
    QMetaObject::invokeMethod(this, [this, active] { m_model.setTextSelectionActive(active); }, Qt::QueuedConnection);
  });
  m_stack->addWidget(m_textView);
  layout->addWidget(m_stack, 1);

  m_refreshTimer = new QTimer(this);
  m_refreshTimer->setInterval(500);
  connect(m_refreshTimer, &QTimer::timeout, this, [this] { m_model.onTimerTick(); });
  connect(&m_model, &InputActivityLogViewModel::changed, this, [this] { rebuild(); });
  // The changed signal was connected only just now, so the first fill is done by hand.
  rebuild();
}

InputActivityLogView::~InputActivityLogView() = default;

void InputActivityLogView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_model.refresh(true);
  // Starting a timer that already runs only restarts its interval, so showing the view again does
  // not add a second tick.
  m_refreshTimer->start();
}

void InputActivityLogView::rebuild() {
  if (m_record->isChecked() != m_model.isRecordingEnabled()) {
    // Without the blocker, correcting the box would fire toggled and call setRecordingEnabled()
    // from within the model's own change signal.
    const QSignalBlocker blocker(m_record);
    m_record->setChecked(m_model.isRecordingEnabled());
  }
  m_pause->setText(m_model.pauseButtonTitle());
  m_copy->setText(m_model.copyButtonTitle());
  m_status->setText(m_model.statusText());
  if (m_model.showsEmptyState()) {
    m_emptyTitle->setText(m_model.emptyStateText());
    m_emptyCaption->setVisible(m_model.showsEmptyStateCaption());
    m_stack->setCurrentIndex(0);
    // The text view and m_currentText are both left as they are, so they still match when page 1
    // comes back.
    return;
  }
  m_stack->setCurrentIndex(1);
  updateTextView(m_model.lines(), m_model.followsNewLines());
}

QColor InputActivityLogView::color(InputActivityLogFormatter::Tone tone, const QPalette& palette) {
  using T = InputActivityLogFormatter::Tone;
  switch (tone) {
    case T::neutral: return palette.color(QPalette::Text);
    case T::dimmed: return palette.color(QPalette::PlaceholderText);
    case T::leader: return ui::SystemColors::blue(palette);
    case T::typing: return ui::SystemColors::orange(palette);
    case T::alert: return ui::SystemColors::red(palette);
    case T::action: return ui::SystemColors::green(palette);
    case T::application: return ui::SystemColors::purple(palette);
  }
  // Reached only by a value outside the listed tones. Leaving out a default case lets a compiler
  // warn when a new tone is not handled.
  return palette.color(QPalette::Text);
}

bool InputActivityLogView::isScrolledToBottom() const {
  const QScrollBar* bar = m_textView->verticalScrollBar();
  // Four units of slack still count as the bottom: with a maximum of 500, 496 passes and 495 does
  // not.
  return bar->value() >= std::max(0, bar->maximum()) - 4;
}

void InputActivityLogView::updateTextView(const std::vector<InputActivityLogViewModel::Line>& lines,
                                          bool shouldAutoScroll) {
  QStringList texts;
  for (const auto& line : lines) texts << line.text;
  const QString joined = texts.join(QLatin1Char('\n'));
  // Unchanged text is not rewritten, which leaves the selection and scroll position untouched on
  // an idle tick.
  if (joined == m_currentText) return;

  // The selection, both scroll values and the test for the bottom must be read before clear(),
  // which loses them.
  QTextCursor selection = m_textView->textCursor();
  const int location = selection.selectionStart();
  const int length = selection.selectionEnd() - selection.selectionStart();
  // The first fill that follows new lines jumps to the end wherever the bar is. After that, a
  // reader who has scrolled up is left in place.
  const bool scroll = shouldAutoScroll && (!m_didInitialScroll || isScrolledToBottom());
  const int horizontal = m_textView->horizontalScrollBar()->value();
  const int vertical = m_textView->verticalScrollBar()->value();

  // Clearing and refilling would emit selectionChanged and report a selection as ended. Only the
  // text view's own signals are blocked; its scroll bars are separate objects and keep working.
  const QSignalBlocker blocker(m_textView);
  m_textView->clear();
  QTextCursor cursor(m_textView->document());
  const QPalette palette = m_textView->palette();
  for (size_t i = 0; i < lines.size(); ++i) {
    QTextCharFormat format;
    format.setForeground(color(lines[i].tone, palette));
    // A new block comes before each line but the first, so the document does not end in an empty
    // line.
    if (i > 0) cursor.insertBlock();
    cursor.insertText(lines[i].text, format);
  }
  m_currentText = joined;

  // The count includes the final paragraph separator, so one less is the last valid cursor
  // position; an empty document gives 0.
  const int n = static_cast<int>(m_textView->document()->characterCount()) - 1;
  QTextCursor restored(m_textView->document());
  if (n >= location) {
    restored.setPosition(location);
    // The selection is cut at the end of the new text: location 10, length 8 and n 15 select 10 to
    // 15.
    restored.setPosition(location + std::min(length, n - location), QTextCursor::KeepAnchor);
  } else {
    // The text is now shorter than the old selection start, so the cursor goes to the end with
    // nothing selected.
    restored.setPosition(std::max(0, n));
  }
  m_textView->setTextCursor(restored);
  // The scroll values are set last, because the refill and the new cursor can move the view.
  m_textView->horizontalScrollBar()->setValue(horizontal);
  if (scroll) {
    m_textView->verticalScrollBar()->setValue(m_textView->verticalScrollBar()->maximum());
    // Set only after a real jump, so a first fill that does not follow new lines leaves the
    // initial jump for later.
    m_didInitialScroll = true;
  } else {
    m_textView->verticalScrollBar()->setValue(vertical);
  }
}
