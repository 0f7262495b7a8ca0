/*
 * Collects a support message, an optional email and an editable diagnostics report, sends them,
 * then swaps the form for a confirmation. The state lives in m_form: signal handlers write edits
 * into it, and refresh() reads it back to set texts, visibility and enabled states. Changes
 * reported by m_form itself arrive through its changed handler and end in the same refresh(). Once
 * m_form says the message was sent, refresh() leaves the form's widgets alone and calls
 * showConfirmation() a single time. refresh() touches widgets from both halves, so the constructor
 * builds everything before it connects signals and fills in the report.
 */
#include "settings/SupportFeedbackSheet.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "settings/SettingsContent.h"
#include "settings/SettingsRowView.h"
#include "feedback/SupportDiagnostics.h"
#include "ui/InspectorControls.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace settings {

// The confirmation's icon: the check mark on a faint accent circle, growing
// in from 72 % and fading in as `progress` goes from 0 to 1.
class SupportSuccessIcon : public QWidget {
 public:
  explicit SupportSuccessIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(76, 76);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(340);
    // OutBack runs a little past its end value before settling, so m_progress is briefly above 1
    // and the icon swells slightly beyond its final size.
    m_animation.setEasingCurve(QEasingCurve::OutBack);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      m_progress = value.toDouble();
      update();
    });
  }
  // Starts from the beginning even when an animation is already running. m_progress is zeroed
  // first so that a paint before the first tick shows nothing rather than the last frame.
  void play() {
    m_progress = 0;
    m_animation.stop();
    m_animation.start();
  }
  // Stopping alone would freeze the icon at whatever size it had reached, so the final value is
  // set by hand and a repaint requested.
  void finish() {
    m_animation.stop();
    m_progress = 1;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the opacity is clamped: the overshoot is wanted in the scale, but an opacity has to
    // stay between 0 and 1. At progress 0.5 the icon is half opaque and scaled by 0.72 + 0.14 =
    // 0.86.
    painter.setOpacity(std::clamp(m_progress, 0.0, 1.0));
    const qreal scale = 0.72 + 0.28 * m_progress;
    // Moving the origin to the middle before scaling makes the icon grow from its centre. The
    // shapes below are therefore given in coordinates around (0, 0), such as -38 to 38 for the 76
    // wide circle.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    const QColor accent = ui::SystemColors::accent(palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::SystemColors::withAlpha(accent, 0.14));
    painter.drawEllipse(QRectF(-38, -38, 76, 76));
    // A pixmap's rect() counts device pixels while the target rectangle is in logical units.
    // Passing both keeps the mark at 48 x 48 units on a dense screen, where a pixmap at ratio 2
    // would be 96 x 96 pixels.
    const QPixmap check = ui::symbolPixmap(QStringLiteral("checkmark.circle.fill"), accent, QSize(48, 48),
                                           devicePixelRatioF());
    painter.drawPixmap(QRectF(-24, -24, 48, 48), check, QRectF(check.rect()));
  }

 private:
  QVariantAnimation m_animation;
  double m_progress = 0;
};

namespace {

QLabel* label(const QString& text, QWidget* parent, QFont::Weight weight = QFont::Normal, qreal scale = 1) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setWeight(weight);
  if (scale != 1) font.setPointSizeF(font.pointSizeF() * scale);
  label->setFont(font);
  return label;
}

// Changes a copy of the widget's own palette, so the other roles keep their colours. WindowText is
// the role a QLabel draws its text with.
void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

QLabel* caption(const QString& text, QWidget* parent) {
  auto* caption = footnote(text, parent);
  caption->setFont(ui::captionFont(caption->font()));
  // Selectable, but Tab goes from control to control.
  caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return caption;
}

// A multi-line editor that starts at its minimum height and takes the room
// the sheet gains when it is made taller.
class GrowingEditor : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  // The stock height hint would ignore the minimum set by outlinedEditor(). Returning that minimum
  // makes the layout start the message editor at 110 and the diagnostics editor at 180.
  QSize sizeHint() const override { return {QPlainTextEdit::sizeHint().width(), minimumHeight()}; }
};

// A multi-line editor in a rounded outline of the separator colour.
QPlainTextEdit* outlinedEditor(QWidget* parent, int minimumHeight) {
  auto* editor = new GrowingEditor(parent);
  const QPalette palette = editor->palette();
  // The colours are read from the palette before the style sheet is applied. HexArgb writes them
  // with their alpha, so a translucent separator stays translucent.
  editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 6px; "
                                       "padding: 4px 2px; background: %2; }")
                            .arg(ui::SystemColors::separator(palette).name(QColor::HexArgb),
                                 ui::SystemColors::textBackground(palette).name(QColor::HexArgb)));
  editor->setMinimumHeight(minimumHeight);
  // Tab moves on to the next control instead of putting a tab character into the text, which keeps
  // the sheet usable from the keyboard.
  editor->setTabChangesFocus(true);
  return editor;
}

// Push buttons inside a QDialog are auto-default unless told otherwise, and Return in the email
// field could then press one. Turning that off means that Cancel, Send and the diagnostics buttons
// need a deliberate press.
QPushButton* button(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);
  return button;
}

// Installs the layout on `owner`, which then owns it. The style's default margins are cleared so
// that nested boxes line up and only the sheet's outer layout adds an edge.
QVBoxLayout* column(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// Used when the caller passes no reporter; the new one shares the settings' user defaults.
std::shared_ptr<feedback::SupportFeedbackReporter> defaultReporter(SettingsContent& content) {
  feedback::SupportFeedbackReporter::Options options;
  options.userDefaults = content.services().userDefaults;
  return std::make_shared<feedback::SupportFeedbackReporter>(std::move(options));
}

// Gathers the report's inputs from the settings at the moment of the call; the sheet does this
// once, while it is constructed. Without an accessibility check among the services the permission
// is reported as granted, and missing bindings count as an empty list.
QString generatedReport(SettingsContent& content) {
  const auto& services = content.services();
  const bool trusted = services.isAccessibilityTrusted ? services.isAccessibilityTrusted() : true;
  return feedback::supportDiagnosticsReport(content.bindings().value_or(std::vector<FlatKeysAndActionRow>{}), trusted,
                                  content.preferences());
}

}  // namespace

// m_form is created in the initialiser list because the body already asks it for the support
// address and the report text. An empty `reporter` is replaced by defaultReporter(), so the form
// is handed one in either case.
SupportFeedbackSheet::SupportFeedbackSheet(SettingsContent& content, std::shared_ptr<feedback::SupportFeedbackReporter> reporter,
                                           QWidget* parent)
    : QDialog(parent),
      m_content(content),
      m_form(std::make_unique<feedback::SupportFeedbackForm>(reporter ? std::move(reporter) : defaultReporter(content),
                                                   generatedReport(content))) {
  setObjectName(QStringLiteral("support-feedback-sheet"));
  setWindowTitle(tr("Contact Support"));
  setWindowModality(Qt::WindowModal);

  // The form.
  m_formContent = new QWidget(this);
  auto* formLayout = column(m_formContent, 16);

  auto* heading = new QWidget(m_formContent);
  auto* headingLayout = column(heading, 4);
  headingLayout->addWidget(label(tr("Contact Support"), heading, QFont::DemiBold, 1.25));
  auto* subtitle = label(tr("Send a message from Orvane."), heading);
  setTextColour(subtitle, ui::SystemColors::secondaryLabel(subtitle->palette()));
  headingLayout->addWidget(subtitle);
  formLayout->addWidget(heading);
  // Said before anything is written: a build without an address sends nothing.
  m_noAddress = new QLabel(feedback::SupportFeedbackForm::noSupportAddressText(), m_formContent);
  m_noAddress->setObjectName(QStringLiteral("support-no-address-notice"));
  m_noAddress->setWordWrap(true);
  m_noAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setTextColour(m_noAddress, ui::SystemColors::red(m_noAddress->palette()));
  // Decided once here; refresh() does not touch this notice.
  m_noAddress->setVisible(!m_form->hasSupportAddress());
  formLayout->addWidget(m_noAddress);

  auto* messageBox = new QWidget(m_formContent);
  auto* messageLayout = column(messageBox, 8);
  messageLayout->addWidget(label(tr("Message"), messageBox, QFont::DemiBold));
  m_message = outlinedEditor(messageBox, 110);
  m_message->setObjectName(QStringLiteral("support-message-editor"));
  m_message->setAccessibleName(tr("Message"));
  messageLayout->addWidget(m_message, 1);
  formLayout->addWidget(messageBox, 1);

  auto* emailBox = new QWidget(m_formContent);
  auto* emailLayout = column(emailBox, 8);
  emailLayout->addWidget(label(tr("Email"), emailBox, QFont::DemiBold));
  m_email = new QLineEdit(emailBox);
  m_email->setObjectName(QStringLiteral("support-email-field"));
  m_email->setAccessibleName(tr("Email"));
  m_email->setPlaceholderText(tr("Optional"));
  emailLayout->addWidget(m_email);
  emailLayout->addWidget(caption(
      tr("Leave this blank if you just want to send a note. Add your email if you would like a reply."), emailBox));
  formLayout->addWidget(emailBox);

  auto* diagnosticsBox = new QWidget(m_formContent);
  auto* diagnosticsLayout = column(diagnosticsBox, 8);
  m_includeDiagnostics = new QCheckBox(tr("Include Diagnostics"), diagnosticsBox);
  m_includeDiagnostics->setObjectName(QStringLiteral("support-include-diagnostics-toggle"));
  diagnosticsLayout->addWidget(m_includeDiagnostics);
  diagnosticsLayout->addWidget(
      caption(tr("Diagnostics help connect this message with related crash reports. They do not include typed "
                 "text, URLs, shell commands or Insert Text content."),
              diagnosticsBox));
  m_diagnosticsButtons = new QWidget(diagnosticsBox);
  auto* buttonsLayout = new QHBoxLayout(m_diagnosticsButtons);
  buttonsLayout->setContentsMargins(0, 0, 0, 0);
  buttonsLayout->setSpacing(8);
  m_showDiagnostics = button(tr("Show Diagnostics"), m_diagnosticsButtons);
  m_showDiagnostics->setObjectName(QStringLiteral("support-show-diagnostics-button"));
  m_copy = button(tr("Copy"), m_diagnosticsButtons);
  m_copy->setObjectName(QStringLiteral("support-copy-diagnostics-button"));
  // Without a pasteboard service there is nowhere to copy to. The state is set only here, so
  // refresh() must not be expected to update it.
  m_copy->setEnabled(content.services().pasteboard != nullptr);
  m_reset = button(tr("Reset"), m_diagnosticsButtons);
  m_reset->setObjectName(QStringLiteral("support-reset-diagnostics-button"));
  buttonsLayout->addWidget(m_showDiagnostics);
  buttonsLayout->addWidget(m_copy);
  buttonsLayout->addWidget(m_reset);
  buttonsLayout->addStretch(1);
  diagnosticsLayout->addWidget(m_diagnosticsButtons);
  m_diagnostics = outlinedEditor(diagnosticsBox, 180);
  m_diagnostics->setObjectName(QStringLiteral("support-diagnostics-editor"));
  m_diagnostics->setAccessibleName(tr("Diagnostics"));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The system's fixed font brings its own size; taking over the editor's point size keeps the
  // report in step with the text around it.
  mono.setPointSizeF(m_diagnostics->font().pointSizeF());
  m_diagnostics->setFont(mono);
  // Report lines keep their shape and scroll sideways instead of wrapping.
  m_diagnostics->setLineWrapMode(QPlainTextEdit::NoWrap);
  diagnosticsLayout->addWidget(m_diagnostics, 1);
  formLayout->addWidget(diagnosticsBox, 2);

  m_status = new QLabel(m_formContent);
  m_status->setObjectName(QStringLiteral("support-status-message"));
  m_status->setWordWrap(true);
  setTextColour(m_status, ui::SystemColors::secondaryLabel(m_status->palette()));
  formLayout->addWidget(m_status);
  m_error = new QLabel(m_formContent);
  m_error->setObjectName(QStringLiteral("support-error-message"));
  m_error->setWordWrap(true);
  setTextColour(m_error, ui::SystemColors::red(m_error->palette()));
  formLayout->addWidget(m_error);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  m_cancel = button(tr("Cancel"), m_formContent);
  m_cancel->setObjectName(QStringLiteral("support-cancel-button"));
  m_send = button(tr("Send"), m_formContent);
  m_send->setObjectName(QStringLiteral("support-send-button"));
  // Taken while the button still reads "Send". refresh() clears that text during sending, and
  // without this minimum the button could shrink and shift the row.
  m_send->setMinimumWidth(m_send->sizeHint().width());
  // The bar is a child of the button and is centred in it by a layout of its own, so it appears in
  // place of the text. A range of 0 to 0 puts a QProgressBar into its busy state, which shows
  // activity without a percentage.
  m_progress = new QProgressBar(m_send);
  m_progress->setRange(0, 0);
  m_progress->setTextVisible(false);
  m_progress->setFixedSize(32, 6);
  auto* sendLayout = new QHBoxLayout(m_send);
  sendLayout->setContentsMargins(0, 0, 0, 0);
  sendLayout->addWidget(m_progress, 0, Qt::AlignCenter);
  actions->addWidget(m_cancel);
  actions->addWidget(m_send);
  formLayout->addLayout(actions);

  // The confirmation.
  m_successContent = new QWidget(this);
  auto* successLayout = column(m_successContent, 18);
  successLayout->addStretch(1);
  m_icon = new SupportSuccessIcon(m_successContent);
  m_icon->setAccessibleName(QString());
  successLayout->addWidget(m_icon, 0, Qt::AlignHCenter);
  auto* sent = label(feedback::SupportFeedbackForm::sentText(), m_successContent, QFont::DemiBold, 1.25);
  sent->setObjectName(QStringLiteral("support-sent-message"));
  successLayout->addWidget(sent, 0, Qt::AlignHCenter);
  m_close = new QPushButton(tr("Close"), m_successContent);
  m_close->setObjectName(QStringLiteral("support-close-button"));
  successLayout->addWidget(m_close, 0, Qt::AlignHCenter);
  successLayout->addStretch(1);

  // The sheet is 560 wide: 512 for the content plus the two side margins of 24 set below. Both
  // halves get the same width so that the sheet does not change width when the confirmation
  // replaces the form.
  m_formContent->setFixedWidth(560 - 48);
  m_successContent->setFixedWidth(560 - 48);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  // The sheet is as tall as what it shows, growing and shrinking with it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(m_formContent);
  layout->addWidget(m_successContent);

  // Edits go straight into the form.
  connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
    m_form->message = m_message->toPlainText();
    refresh();
  });
  // Nothing in refresh() is drawn from the email, so storing it is enough.
  connect(m_email, &QLineEdit::textChanged, this, [this](const QString& text) { m_form->email = text; });
  connect(m_includeDiagnostics, &QCheckBox::toggled, this, [this](bool on) {
    m_form->includesDiagnostics = on;
    refresh();
  });
  // Only stores the edited report. The editor already shows this text, so there is nothing to
  // refresh.
  connect(m_diagnostics, &QPlainTextEdit::textChanged, this,
          [this] { m_form->diagnosticsText = m_diagnostics->toPlainText(); });
  connect(m_showDiagnostics, &QPushButton::clicked, this, [this] {
    m_form->showsDiagnostics = !m_form->showsDiagnostics;
    refresh();
  });
  // The pasteboard is looked up again at the click and skipped when absent. The refresh()
  // afterwards displays whatever status or error the form then holds.
  connect(m_copy, &QPushButton::clicked, this, [this] {
    if (const auto& pasteboard = m_content.services().pasteboard) m_form->copyDiagnostics(*pasteboard);
    refresh();
  });
  // The form changes only its own text; refresh() notices that the editor differs and loads the
  // text into it.
  connect(m_reset, &QPushButton::clicked, this, [this] {
    m_form->resetDiagnostics();
    refresh();
  });
  // The refresh() right after send() shows the state the form is in at once, such as the busy bar.
  // Later changes come through the changed handler below.
  connect(m_send, &QPushButton::clicked, this, [this] {
    m_form->send();
    refresh();
  });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
  // The handler captures `this` and uses nearly every widget, so it is installed only after all of
  // them exist. The sheet owns the form through m_form.
  m_form->setChangedHandler([this] { refresh(); });

  // The textChanged connection is already live, so the editor's version of the report is written
  // back to the form. Both sides then hold the same text when refresh() compares them.
  m_diagnostics->setPlainText(m_form->diagnosticsText);
  refresh();
}

SupportFeedbackSheet::~SupportFeedbackSheet() = default;

// Makes the widgets match the form, and can be called at any time and repeatedly. It does not
// write to the message or email fields, which are the source of those values.
void SupportFeedbackSheet::refresh() {
  const feedback::SupportFeedbackForm& form = *m_form;
  if (form.didSend()) {
    // m_confirmationShown keeps later calls from restarting the animation and taking the focus
    // again.
    if (!m_confirmationShown) showConfirmation();
    return;
  }
  m_formContent->setVisible(true);
  m_successContent->setVisible(false);
  {
    // Without the blocker a changed check mark would fire the toggled handler, which writes to the
    // form and calls refresh() from within refresh().
    const QSignalBlocker block(m_includeDiagnostics);
    m_includeDiagnostics->setChecked(form.includesDiagnostics);
  }
  // Setting the text resets the cursor and the undo history, so it is done only when the form's
  // text really differs, as after a reset.
  if (m_diagnostics->toPlainText() != form.diagnosticsText) {
    const QSignalBlocker block(m_diagnostics);
    m_diagnostics->setPlainText(form.diagnosticsText);
  }
  m_diagnosticsButtons->setVisible(form.includesDiagnostics);
  m_showDiagnostics->setText(form.showsDiagnostics ? tr("Hide Diagnostics") : tr("Show Diagnostics"));
  // The editor needs both flags. Unticking the box hides it but leaves showsDiagnostics alone, so
  // ticking the box again brings an opened report back.
  m_diagnostics->setVisible(form.includesDiagnostics && form.showsDiagnostics);
  // An absent message empties the label and hides it, so it takes no room and the sheet shrinks
  // accordingly.
  m_status->setText(form.statusMessage().value_or(QString()));
  m_status->setVisible(form.statusMessage().has_value());
  m_error->setText(form.errorMessage().value_or(QString()));
  m_error->setVisible(form.errorMessage().has_value());
  m_send->setEnabled(!form.isSendDisabled());
  m_send->setText(form.isSending() ? QString() : tr("Send"));
  m_progress->setVisible(form.isSending());
}

// Reached only from refresh(), and nothing leads back to the form afterwards. The flag is set
// first so that a refresh() caused by the steps below does not enter again.
void SupportFeedbackSheet::showConfirmation() {
  m_confirmationShown = true;
  m_formContent->setVisible(false);
  m_successContent->setVisible(true);
  // The icon, text and button alone would make a very low sheet. The stretches above and below
  // them centre the group in this height.
  m_successContent->setMinimumHeight(260);
  // The form's controls are hidden by now, so Close takes over both Return and the keyboard focus.
  m_close->setDefault(true);
  m_close->setFocus();
  m_icon->play();
}

void SupportFeedbackSheet::finishAnimations() { m_icon->finish(); }

}  // namespace settings
