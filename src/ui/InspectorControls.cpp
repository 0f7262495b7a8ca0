#include "ui/InspectorControls.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "common/KeyNames.h"
#include "platform/KeyEventPoster.h"
#include "ui/LocalEventMonitor.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace ui {

QFont captionFont(const QFont& base) {
  QFont font = base;
  font.setPointSizeF(std::max(7.0, base.pointSizeF() - 1.5));
  return font;
}

QString wrappedPathDisplayText(const QString& path) {
  // A name longer than this may break anywhere; shorter ones only after a
  // separator, where a path reads best.
  constexpr int kLongRun = 16;
  const auto isSeparator = [](QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.') ||
           c == QLatin1Char(' ');
  };
  QString text;
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < path.size(); ++i) {
    const QChar c = path.at(i);
    if (isSeparator(c)) {
      text += c;
      if (c != QLatin1Char(' ')) text += QChar(0x200B);
      runStart = i + 1;
      continue;
    }
    if (i == runStart) {
      // A new name: does it run on too long to fit a line?
      qsizetype end = i;
      while (end < path.size() && !isSeparator(path.at(end))) ++end;
      if (end - i > kLongRun) {
        for (qsizetype j = i; j < end; ++j) {
          text += path.at(j);
          if (!path.at(j).isHighSurrogate() && j + 1 < end) text += QChar(0x200B);
        }
        i = end - 1;
        runStart = end;
        continue;
      }
    }
    text += c;
  }
  return text;
}

InspectorPropertyRow::InspectorPropertyRow(const QString& title, QWidget* content, Qt::Alignment verticalAlignment,
                                           QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  m_title->setFont(captionFont(font()));
  QPalette titlePalette = m_title->palette();
  titlePalette.setColor(QPalette::WindowText, SystemColors::secondaryLabel(palette()));
  m_title->setPalette(titlePalette);
  m_title->setFixedWidth(kLabelWidth);
  m_title->setAlignment(Qt::AlignRight | (verticalAlignment == Qt::AlignTop ? Qt::AlignTop : Qt::AlignVCenter));
  if (verticalAlignment == Qt::AlignTop) m_title->setContentsMargins(0, 3, 0, 0);
  layout->addWidget(m_title, 0, verticalAlignment);
  layout->addWidget(content, 1, verticalAlignment);
}

// ---- Badge

KeyboardHintBadge::KeyboardHintBadge(const QString& symbol, QWidget* target)
    : QLabel(symbol, target), m_target(target) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont small = font();
  small.setPointSizeF(std::max(7.0, font().pointSizeF() - 2.5));
  small.setWeight(QFont::DemiBold);
  setFont(small);
  setAlignment(Qt::AlignCenter);
  setObjectName(QStringLiteral("keyboard-hint-badge"));
  target->installEventFilter(this);
  m_commandHeld = QApplication::queryKeyboardModifiers() & Qt::ControlModifier;
  m_monitor = LocalEventMonitor::instance().add(LocalEventMonitor::flagsChanged, LocalEventMonitor::Mode::observing,
                                                [this](const MonitoredEvent& event) {
                                                  m_commandHeld = event.flags & platform::kEventFlagCommand;
                                                  refresh();
                                                });
  refresh();
}

KeyboardHintBadge::~KeyboardHintBadge() { LocalEventMonitor::instance().remove(m_monitor); }

void KeyboardHintBadge::setActive(bool active) {
  m_active = active;
  refresh();
}

void KeyboardHintBadge::refresh() {
  setVisible(m_active && m_commandHeld && !text().isEmpty());
  if (isVisible()) {
    place();
    raise();
  }
}

void KeyboardHintBadge::place() {
  const QSize size(fontMetrics().horizontalAdvance(text()) + 8, fontMetrics().height() + 2);
  resize(size);
  move(m_target->width() - size.width() - 2, 1);
}

bool KeyboardHintBadge::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_target && event->type() == QEvent::Resize) place();
  return false;
}

void KeyboardHintBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintRoundedRect(painter, rect(), 4, SystemColors::withAlpha(SystemColors::label(palette()), 0.78), Qt::transparent);
  painter.setPen(palette().color(QPalette::Window));
  painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- Picker and text field

namespace {

void attachBadge(QWidget* control, const InspectorControlOptions& options) {
  auto* badge = new KeyboardHintBadge(options.badge.value_or(QString()), control);
  badge->setActive(options.badge.has_value() && options.hintsEnabled);
}

}  // namespace

QComboBox* makeInspectorPicker(const QString& title, const QString& accessibilityIdentifier,
                               const InspectorControlOptions& options, QWidget* parent) {
  auto* picker = new QComboBox(parent);
  picker->setAccessibleName(title);
  picker->setObjectName(accessibilityIdentifier);
  picker->setEnabled(options.canEdit);
  attachBadge(picker, options);
  return picker;
}

QLineEdit* makeInspectorTextField(const QString& title, const QString& text, const QString& accessibilityIdentifier,
                                  const InspectorControlOptions& options, std::function<void(const QString&)> onChange,
                                  QWidget* parent) {
  auto* field = new QLineEdit(text, parent);
  field->setAccessibleName(title);
  field->setObjectName(accessibilityIdentifier);
  field->setEnabled(options.canEdit);
  QObject::connect(field, &QLineEdit::textEdited, field, [onChange](const QString& edited) {
    if (onChange) onChange(edited);
  });
  InspectorControlOptions badge = options;
  badge.badge = options.badge ? options.badge : std::optional<QString>(common::shortcutText(common::kCtrlModifierFlag, QStringLiteral("3")));
  if (!options.badge) badge.hintsEnabled = false;  // without a focus target there is no badge
  attachBadge(field, badge);
  return field;
}

// ---- Path row

InspectorPathChooseRow::InspectorPathChooseRow(const std::optional<QString>& path, const QString& buttonTitle,
                                               const InspectorControlOptions& options, std::function<void()> choose,
                                               std::function<void(const QString&)> reveal, QWidget* parent)
    : QWidget(parent), m_pathText(path.value_or(QString())), m_reveal(std::move(reveal)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (!m_pathText.isEmpty()) {
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    const QString suffix = QFileInfo(m_pathText).suffix().toLower();
    if (suffix == QLatin1String("app") || suffix == QLatin1String("desktop")) {
      m_icon = new QLabel(this);
      m_icon->setPixmap(symbolPixmap(QStringLiteral("app"), SystemColors::secondaryLabel(palette()), QSize(14, 14),
                                     devicePixelRatioF()));
      m_icon->setContentsMargins(0, 1, 0, 0);
      row->addWidget(m_icon, 0, Qt::AlignTop);
    }
    m_path = new QLabel(wrappedPathDisplayText(m_pathText), this);
    m_path->setWordWrap(true);
    m_path->setTextFormat(Qt::PlainText);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setFont(captionFont(font()));
    m_path->setToolTip(m_pathText);
    m_path->setAccessibleName(m_pathText);
    m_path->installEventFilter(this);
    row->addWidget(m_path, 1);
    column->addLayout(row);
  } else {
    m_path = new QLabel(QObject::tr("No path selected"), this);
    m_path->setFont(captionFont(font()));
    QPalette secondary = m_path->palette();
    secondary.setColor(QPalette::WindowText, SystemColors::secondaryLabel(palette()));
    m_path->setPalette(secondary);
    column->addWidget(m_path);
  }
  m_button = new QPushButton(buttonTitle, this);
  m_button->setEnabled(options.canEdit);
  QObject::connect(m_button, &QPushButton::clicked, this, [choose] {
    if (choose) choose();
  });
  InspectorControlOptions badge = options;
  badge.badge = common::shortcutText(common::kCtrlModifierFlag, QStringLiteral("3"));
  badge.hintsEnabled = options.badge.has_value() && options.hintsEnabled;
  attachBadge(m_button, badge);
  column->addWidget(m_button, 0, Qt::AlignLeft);
}

bool InspectorPathChooseRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_path && event->type() == QEvent::MouseButtonDblClick && !m_pathText.isEmpty() && m_reveal) {
    m_reveal(m_pathText);
    return true;
  }
  return false;
}

// ---- Validation message

InspectorValidationMessage::InspectorValidationMessage(const QString& message, QWidget* parent)
    : QWidget(parent), m_text(new QLabel(message, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* icon = new QLabel(this);
  icon->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.circle.fill"), SystemColors::red(palette()),
                               QSize(12, 12), devicePixelRatioF()));
  m_text->setFont(captionFont(font()));
  m_text->setWordWrap(true);
  m_text->setTextFormat(Qt::PlainText);
  QPalette red = m_text->palette();
  red.setColor(QPalette::WindowText, SystemColors::red(palette()));
  m_text->setPalette(red);
  layout->addWidget(icon, 0, Qt::AlignTop);
  layout->addWidget(m_text, 1);
}

void InspectorValidationMessage::setMessage(const QString& message) { m_text->setText(message); }
QString InspectorValidationMessage::message() const { return m_text->text(); }

}  // namespace ui
