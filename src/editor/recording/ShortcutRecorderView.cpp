/*
 * Shows the shortcut recorder as a box with the current shortcut or the recording in progress, two
 * buttons and a helper line. The view keeps the widgets, while ShortcutRecorderController decides
 * what happens; clicks, show and hide, and window activation are forwarded to it. Key events reach
 * the controller through a consuming monitor that it installs itself, and a second monitor here
 * watches for clicks outside. After a change refresh reads the controller and sets the widgets
 * from it, so they hold no state of their own that has to be kept in step. The tokens are laid out
 * by ShortcutRecorderController::positions, both for measuring and for placing.
 */
#include "editor/recording/ShortcutRecorderView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/KeyBindingShortcutCapsule.h"
#include "platform/KeyboardState.h"
#include "ui/KeyboardState.h"
#include "ui/LocalEventMonitor.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

QFont relativeFont(const QFont& base, double delta, QFont::Weight weight = QFont::Normal) {
  QFont font = base;
  // The floor of 7 also covers fonts set in pixels, for which Qt reports a point size of -1.
  font.setPointSizeF(std::max(7.0, base.pointSizeF() + delta));
  font.setWeight(weight);
  return font;
}

void setTextColor(QWidget* widget, const QColor& color) {
  // Works on a copy of the widget's own palette and sets it on that widget alone, so colouring
  // m_helper does not send a palette change to the view and run its changeEvent again.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

RecordingKeyEvent recordingEvent(const ui::MonitoredEvent& event) {
  RecordingKeyEvent converted;
  converted.flags = event.flags;
  converted.isRepeat = event.isRepeat;
  // A key press or release without a key code becomes type other, so the -1 does not reach the
  // recording state. A flags change keeps its type, because the controller reads just its flags.
  converted.keyCode = event.keyCode.value_or(-1);
  switch (event.type) {
    case ui::MonitoredEvent::Type::keyDown:
      converted.type = event.keyCode ? RecordingKeyEvent::Type::keyDown : RecordingKeyEvent::Type::other;
      break;
    case ui::MonitoredEvent::Type::keyUp:
      converted.type = event.keyCode ? RecordingKeyEvent::Type::keyUp : RecordingKeyEvent::Type::other;
      break;
    case ui::MonitoredEvent::Type::flagsChanged: converted.type = RecordingKeyEvent::Type::flagsChanged; break;
    default: converted.type = RecordingKeyEvent::Type::other; break;
  }
  return converted;
}

// One token of the regular layout.
class ShortcutToken : public QLabel {
 public:
  ShortcutToken(const ShortcutTokenModel& model, QWidget* parent) : QLabel(model.text, parent), m_style(model.style) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setAccessibleName(model.text);
    if (m_style == ShortcutTokenModel::Style::label) {
      // Font and margins are set before adjustSize, since the size hint that the wrapping layout
      // relies on depends on both.
      setFont(relativeFont(font(), -1.5));
      setTextColor(this, ui::SystemColors::secondaryLabel(palette()));
      setContentsMargins(2, 3, 2, 3);
    } else {
      setFont(relativeFont(font(), 0, m_style == ShortcutTokenModel::Style::emphasized ? QFont::DemiBold : QFont::Medium));
      setContentsMargins(8, 3, 8, 3);
    }
    adjustSize();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const QPalette& p = palette();
    const QColor accent = ui::SystemColors::accent(p);
    if (m_style == ShortcutTokenModel::Style::emphasized) {
      ui::paintRoundedRect(painter, rect(), 5, ui::SystemColors::withAlpha(accent, 0.14),
                           ui::SystemColors::withAlpha(accent, 0.35));
    } else if (m_style == ShortcutTokenModel::Style::normal) {
      ui::paintRoundedRect(painter, rect(), 5, ui::SystemColors::textBackground(p), ui::SystemColors::separator(p));
    }
    // QLabel::paintEvent opens its own painter on this widget, and Qt allows one active painter
    // per widget, so this one has to end first. The text is then drawn over the background.
    painter.end();
    QLabel::paintEvent(event);
  }

 private:
  ShortcutTokenModel::Style m_style;
};

}  // namespace

// ---- Tokens

WrappingShortcutTokens::WrappingShortcutTokens(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this flag a parent layout would not ask heightForWidth, and wrapped rows would get the
  // height of the size hint.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void WrappingShortcutTokens::setTokens(const std::vector<ShortcutTokenModel>& tokens) {
  // refresh passes the tokens each time it shows them, so equal ones return here and the labels
  // are not rebuilt.
  if (tokens == m_models) return;
  m_models = tokens;
  for (QLabel* label : m_labels) delete label;
  m_labels.clear();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    auto* token = new ShortcutToken(tokens[i], this);
    token->setObjectName(QStringLiteral("shortcut-token-%1").arg(i));
    // A child added to a parent that is already visible stays hidden until it is shown.
    token->show();
    m_labels.push_back(token);
  }
  place(width());
  updateGeometry();
}

std::map<int, QSize> WrappingShortcutTokens::sizes() const {
  std::map<int, QSize> result;
  for (std::size_t i = 0; i < m_labels.size(); ++i) result[static_cast<int>(i)] = m_labels[i]->sizeHint();
  return result;
}

int WrappingShortcutTokens::heightForWidth(int width) const {
  // Uses the same function as place, so the height promised to the layout matches the rows that
  // are drawn.
  return ShortcutRecorderController::positions(width, sizes(), static_cast<int>(m_labels.size())).height;
}

QSize WrappingShortcutTokens::sizeHint() const {
  int width = 0;
  for (QLabel* label : m_labels) width += label->sizeHint().width() + 6;
  // The gap after the last token is taken off: widths 40 and 50 add up to 102 and give a hint of
  // 96, which positions still fits on one row. Without tokens the hint is 0 by 0.
  return {std::max(0, width - 6), heightForWidth(std::max(1, width))};
}

// A minimum width of 0 lets the row shrink and wrap, while the height follows the width it has
// now.
QSize WrappingShortcutTokens::minimumSizeHint() const { return {0, heightForWidth(std::max(1, width()))}; }

void WrappingShortcutTokens::resizeEvent(QResizeEvent* event) {
  place(event->size().width());
  QWidget::resizeEvent(event);
}

void WrappingShortcutTokens::place(int width) {
  const auto layout = ShortcutRecorderController::positions(width, sizes(), static_cast<int>(m_labels.size()));
  // Tokens of one row share its centre line.
  std::map<int, int> rowHeights;
  for (std::size_t i = 0; i < m_labels.size(); ++i) {
    // The y offset serves as the key of a row, as each wrap moves it down by at least the 6 points
    // of spacing. at() cannot fail, because positions fills an offset for each index.
    const int y = layout.offsets.at(static_cast<int>(i)).y();
    rowHeights[y] = std::max(rowHeights[y], m_labels[i]->sizeHint().height());
  }
  for (std::size_t i = 0; i < m_labels.size(); ++i) {
    const QPoint offset = layout.offsets.at(static_cast<int>(i));
    const QSize size = m_labels[i]->sizeHint();
    // A token 18 high in a row 24 high moves down by 3.
    m_labels[i]->setGeometry(QRect(offset + QPoint(0, (rowHeights[offset.y()] - size.height()) / 2), size));
  }
  // Only a changed height is passed on. Setting it can make the layout resize this widget and call
  // place again, and this test ends that loop.
  if (minimumHeight() != layout.height) {
    setMinimumHeight(layout.height);
    updateGeometry();
  }
}

// ---- The recorder box

class ShortcutRecorderView::Box : public QWidget {
 public:
  Box(ShortcutRecorderView* view) : QWidget(view), m_view(view) { setCursor(Qt::PointingHandCursor); }
  bool recording = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QPalette& p = palette();
    const QColor accent = ui::SystemColors::accent(p);
    if (recording) {
      ui::paintRoundedRect(painter, rect(), 6, ui::SystemColors::withAlpha(accent, 0.08), accent, 1.5);
    } else {
      ui::paintRoundedRect(painter, rect(), 6, ui::SystemColors::controlBackground(p), ui::SystemColors::separator(p));
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Starts a recording if none runs and does nothing otherwise, so a click into the box does not
    // throw away keys already recorded.
    m_view->m_controller->recorderBoxClicked();
    m_view->refresh();
    event->accept();
  }

 private:
  ShortcutRecorderView* m_view;
};

// ---- The view

ShortcutRecorderView::ShortcutRecorderView(ShortcutRecorderController::Inputs inputs, Environment environment,
                                           QWidget* parent)
    : QWidget(parent) {
  // The fallback scheduler must outlive the controller, which cancels its timers in its
  // destructor. The view's destructor resets the controller in its body, before the members are
  // destroyed.
  if (!environment.scheduler) m_ownScheduler = std::make_unique<common::QtScheduler>();
  ShortcutRecorderController::Dependencies deps;
  deps.scheduler = environment.scheduler ? environment.scheduler : m_ownScheduler.get();
  deps.installKeyMonitor = [](std::function<void(const RecordingKeyEvent&)> handler) {
    // Consuming mode keeps the recorded keys from also acting on the application. The returned id
    // goes back to removeKeyMonitor when the recording stops.
    return ui::LocalEventMonitor::instance().add(
        ui::LocalEventMonitor::keyEvents, ui::LocalEventMonitor::Mode::consuming,
        [handler](const ui::MonitoredEvent& event) { handler(recordingEvent(event)); });
  };
  deps.removeKeyMonitor = [](int id) { ui::LocalEventMonitor::instance().remove(id); };
  // These three may be empty functions; the controller tests each one before calling it.
  deps.disableEngine = environment.engine.disable;
  deps.invalidateEngineCachedPreferences = environment.engine.invalidateCachedPreferences;
  deps.enableEngine = environment.engine.enable;
  deps.currentModifierFlags =
      environment.currentModifierFlags ? environment.currentModifierFlags : [] { return ui::currentModifierEventFlags(); };
  if (environment.isKeyDown) {
    deps.isKeyDown = environment.isKeyDown;
  } else {
    // Without a keyboard each key counts as up, so no held keys are ignored when a recording
    // starts.
    deps.isKeyDown = [keyboard = environment.keyboard](int code) { return keyboard && keyboard->isKeyDown(code); };
  }

  // The view follows every change before the host hears of it.
  auto hostStateChanged = inputs.recordingStateChanged;
  // refresh reads the controller instead of the passed state. That works because startRecording
  // and stopRecording change m_isRecording before this callback runs.
  inputs.recordingStateChanged = [this, hostStateChanged](const std::optional<ShortcutRecordingState>& state) {
    refresh();
    if (hostStateChanged) hostStateChanged(state);
  };
  m_controller = std::make_unique<ShortcutRecorderController>(std::move(deps), std::move(inputs));

  const bool compact = m_controller->inputs().isCompact;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, compact ? 0 : 4, 0, compact ? 0 : 4);
  column->setSpacing(compact ? 5 : 8);

  m_box = new Box(this);
  auto* row = new QHBoxLayout(m_box);
  row->setContentsMargins(compact ? 8 : 10, compact ? 7 : 8, compact ? 8 : 10, compact ? 7 : 8);
  row->setSpacing(compact ? 8 : 10);
  if (!compact) m_box->setMinimumHeight(52);

  // Holds three displays side by side: icon with text, capsule, and tokens. refresh makes one of
  // them visible at a time.
  auto* display = new QWidget(m_box);
  auto* displayRow = new QHBoxLayout(display);
  displayRow->setContentsMargins(0, 0, 0, 0);
  displayRow->setSpacing(6);
  m_displayIcon = new QLabel(display);
  m_displayText = new QLabel(display);
  m_displayText->setTextFormat(Qt::PlainText);
  m_displayText->setWordWrap(true);
  m_displayText->setFont(relativeFont(font(), compact ? -1 : 0));
  m_displayText->setObjectName(QStringLiteral("shortcut-recorder-display"));
  m_capsule = new ui::KeyBindingShortcutCapsule(LeaderKey(), {}, display);
  m_tokens = new WrappingShortcutTokens(display);
  displayRow->addWidget(m_displayIcon, 0, Qt::AlignVCenter);
  displayRow->addWidget(m_displayText, 1);
  displayRow->addWidget(m_capsule, 0, Qt::AlignVCenter);
  displayRow->addWidget(m_tokens, 1);
  displayRow->addStretch(0);
  row->addWidget(display, 1);

  m_primary = new QToolButton(m_box);
  m_primary->setObjectName(QStringLiteral("shortcut-recorder-primary-button"));
  m_primary->setIconSize(QSize(14, 14));
  // The button can be reached with Tab, but a click does not move the keyboard focus to it.
  m_primary->setFocusPolicy(Qt::TabFocus);
  connect(m_primary, &QToolButton::clicked, this, [this] {
    m_controller->primaryButtonPressed();
    refresh();
  });
  row->addWidget(m_primary, 0, Qt::AlignVCenter);

  m_cancel = new QPushButton(tr("Cancel"), m_box);
  m_cancel->setObjectName(QStringLiteral("shortcut-recorder-cancel-button"));
  connect(m_cancel, &QPushButton::clicked, this, [this] {
    m_controller->cancelButtonPressed();
    refresh();
  });
  row->addWidget(m_cancel, 0, Qt::AlignVCenter);
  column->addWidget(m_box);

  m_helper = new QLabel(this);
  m_helper->setObjectName(QStringLiteral("shortcut-recorder-helper"));
  m_helper->setTextFormat(Qt::PlainText);
  m_helper->setWordWrap(true);
  m_helper->setFont(relativeFont(font(), compact ? -2 : -1.5));
  setTextColor(m_helper, ui::SystemColors::secondaryLabel(palette()));
  column->addWidget(m_helper);

  // Clicks outside the recorder end a recording; the monitor only watches.
  m_mouseMonitor = ui::LocalEventMonitor::instance().add(
      ui::LocalEventMonitor::mouseDown, ui::LocalEventMonitor::Mode::observing, [this](const ui::MonitoredEvent& event) {
        // Clicks in another window are left alone here; if they deactivate this one, the
        // controller's grace period ends the recording.
        if (!m_controller->isRecording() || event.window != window()) return;
        // The global position is mapped into the view's own coordinates, so the helper text and
        // the margins count as inside, not just the box.
        if (!rect().contains(mapFromGlobal(event.globalPosition))) {
          m_controller->clickedOutside();
          refresh();
        }
      });
  refresh();
}

ShortcutRecorderView::~ShortcutRecorderView() {
  // The monitor's callback captures this, so it must be gone before the view is.
  ui::LocalEventMonitor::instance().remove(m_mouseMonitor);
  if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
  // The controller's destructor removes its key monitor and switches the engine back on.
  m_controller.reset();
}

// Replaces the shown shortcut without starting, stopping or publishing a recording, hence the
// explicit refresh.
void ShortcutRecorderView::setShortcut(const LeaderKey& leaderKey, const std::vector<int>& triggerKeys) {
  m_controller->setShortcut(leaderKey, triggerKeys);
  refresh();
}

void ShortcutRecorderView::setRestartToken(int token) {
  // The token works as a trigger by changing: setting 1 twice starts one recording, and a
  // following 2 starts it over. A change to 0 or below is stored but starts nothing.
  if (token == m_restartToken) return;
  m_restartToken = token;
  m_controller->restartTokenChanged(token);
  refresh();
}

void ShortcutRecorderView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Checked at each show, because the view may have been moved to another window since the last
  // one. It comes before appeared, so a recording started on show already has its window watched.
  watchWindow();
  m_controller->appeared();
}

// A hidden recorder must not go on recording, since its monitor would keep taking the keys and the
// engine would stay off.
void ShortcutRecorderView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Stopping a recording refreshes the view through the state callback.
  m_controller->disappeared();
}

void ShortcutRecorderView::watchWindow() {
  QWidget* top = window();
  // Returning early for the same window leaves the existing filter in place; for a new one the old
  // filter is removed first, so a single window is watched.
  if (top == m_watchedWindow) return;
  if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
  m_watchedWindow = top;
  m_watchedWindow->installEventFilter(this);
}

bool ShortcutRecorderView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_watchedWindow && event->type() == QEvent::WindowDeactivate) {
    m_controller->windowDeactivated();
    refresh();
  } else if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate) {
    // No refresh is needed, as this only cancels the pending stop and changes nothing that is
    // shown.
    m_controller->windowActivated();
  }
  // The events are only observed, so false lets the window handle them as usual.
  return false;
}

void ShortcutRecorderView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    // The secondary colour was copied into the helper's palette and the icons are drawn as
    // pixmaps, so neither follows a new palette until it is set again.
    setTextColor(m_helper, ui::SystemColors::secondaryLabel(palette()));
    refresh();
  }
  QWidget::changeEvent(event);
}

void ShortcutRecorderView::refresh() {
  // Allows calls while there is no controller, such as before the constructor has made it or while
  // the destructor resets it.
  if (!m_controller) return;
  const auto& inputs = m_controller->inputs();
  const bool recording = m_controller->isRecording();
  const bool compact = inputs.isCompact;
  const bool hasShortcut = !inputs.triggerKeys.empty();
  const QPalette& p = palette();
  const int iconSide = compact ? 14 : 16;

  m_box->recording = recording;
  // recording is a plain field, so the box has to be told to repaint its frame.
  m_box->update();
  // Recording wins over a stored shortcut: while keys are taken, icon and text show the new input
  // even if a shortcut exists. Otherwise a stored shortcut appears as capsule when compact and as
  // tokens when not.
  m_displayIcon->setVisible(recording || !hasShortcut);
  m_displayText->setVisible(recording || !hasShortcut);
  m_capsule->setVisible(!recording && hasShortcut && compact);
  m_tokens->setVisible(!recording && hasShortcut && !compact);
  if (recording) {
    m_displayIcon->setPixmap(ui::symbolPixmap(QStringLiteral("keyboard"), ui::SystemColors::accent(p),
                                              QSize(iconSide, iconSide), devicePixelRatioF()));
    // The text comes from the recording state and changes with the keys, because the controller
    // publishes after each event and that leads back here.
    m_displayText->setText(m_controller->recordingState().displayText());
    setTextColor(m_displayText, ui::SystemColors::label(p));
  } else if (!hasShortcut) {
    m_displayIcon->setPixmap(ui::symbolPixmap(QStringLiteral("keyboard.badge.ellipsis"),
                                              ui::SystemColors::secondaryLabel(p), QSize(iconSide, iconSide),
                                              devicePixelRatioF()));
    m_displayText->setText(tr("No shortcut recorded"));
    setTextColor(m_displayText, ui::SystemColors::secondaryLabel(p));
  } else if (compact) {
    m_capsule->setShortcut(inputs.leaderKey, inputs.triggerKeys);
  } else {
    m_tokens->setTokens(ShortcutRecorderController::shortcutTokenModels(inputs.leaderKey, inputs.triggerKeys));
  }

  const QString label = m_controller->primaryButtonLabel();
  // While recording the button shows just an icon, so the label stays available as tooltip and
  // accessible name.
  m_primary->setToolTip(label);
  m_primary->setAccessibleName(label);
  m_primary->setEnabled(m_controller->isPrimaryButtonEnabled());
  if (recording) {
    m_primary->setText(QString());
    m_primary->setIcon(ui::symbolIcon(QStringLiteral("arrow.counterclockwise")));
    m_primary->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_primary->setAutoRaise(true);
  } else {
    m_primary->setText(label);
    m_primary->setIcon(ui::symbolIcon(QStringLiteral("record.circle"), ui::SystemColors::red(p)));
    m_primary->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_primary->setAutoRaise(false);
  }
  // The cancel button needs both a running recording and a host that asked for it; Esc, as the
  // helper text says, cancels without it.
  m_cancel->setVisible(recording && inputs.showsRecordingCancelButton);
  m_helper->setText(m_controller->helperText());
}

}  // namespace editor
