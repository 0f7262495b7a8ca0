/*
 * Provides the delay field with its reset button, and the hint-window variant with a "Never" box.
 * A change in the field is normalised, written through the caller's setter, read back to redraw
 * the control and then announced with valueChanged. The stored value is thus the single source of
 * what is shown. Redraws block the widgets' signals, because otherwise each one would count as a
 * new edit.
 */
#include "settings/DelayControlsWidget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWheelEvent>

#include "platform/UserDefaults.h"
#include "settings/SettingsTranslation.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace settings {

DelaySpinBox::DelaySpinBox(BoundedDelay bounds, QWidget* parent) : QDoubleSpinBox(parent), m_bounds(bounds) {
  // Any typed number is taken and then kept inside the range, so the field's
  // own range is wide; steps and reads go through the bounds.
  setDecimals(3);
  // A typed 9 gets through the field and is cut to the real upper bound by BoundedDelayControl.
  setRange(-1e6, 1e6);
  // Holds valueChanged back until editing ends. Otherwise typing 0.35 would store 0 and 0.3 on the
  // way, and the redraw could change the text under the cursor.
  setKeyboardTracking(false);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Leaves out focus by wheel, which wheelEvent depends on.
  setFocusPolicy(Qt::StrongFocus);
  setFixedWidth(84);
}

void DelaySpinBox::stepBy(int steps) {
  double v = m_bounds.normalized(value());
  // Only one of the two loops runs, depending on the sign. With a step of 0.05, one step from 0.17
  // goes up to 0.2 or down to 0.15, not to 0.22 or 0.12.
  for (int i = 0; i < steps; ++i) v = m_bounds.steppedUp(v);
  for (int i = 0; i > steps; --i) v = m_bounds.steppedDown(v);
  setValue(v);
  selectAll();
}

// Goes by the bounds, since the field's own wide range would leave both arrows enabled at the
// ends.
QAbstractSpinBox::StepEnabled DelaySpinBox::stepEnabled() const {
  if (!isEnabled()) return StepNone;
  const double v = m_bounds.normalized(value());
  StepEnabled enabled = StepNone;
  if (v < m_bounds.upper) enabled |= StepUpEnabled;
  if (v > m_bounds.lower) enabled |= StepDownEnabled;
  return enabled;
}

void DelaySpinBox::wheelEvent(QWheelEvent* event) {
  if (hasFocus()) {
    QDoubleSpinBox::wheelEvent(event);
  } else {
    // An ignored event passes to the parent, so scrolling over an unfocused field moves the page
    // and leaves the value alone.
    event->ignore();
  }
}

QString DelaySpinBox::textFromValue(double value) const {
  // Up to three fraction digits, without trailing zeros.
  QString text = locale().toString(value, 'f', 3);
  const QString point = locale().decimalPoint();
  // Zeros are cut only after a decimal point: 0.350 becomes 0.35, and 5.000 becomes "5." and then
  // 5, while a text without a point keeps its zeros.
  if (text.contains(point)) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(point)) text.chop(point.size());
  }
  return text;
}

// Parses in the locale textFromValue writes in, so a decimal comma is read back correctly.
double DelaySpinBox::valueFromText(const QString& text) const {
  bool ok = false;
  const double v = locale().toDouble(text.trimmed(), &ok);
  return ok ? v : value();  // not a number: the last valid value
}

QValidator::State DelaySpinBox::validate(QString& text, int&) const {
  const QString trimmed = text.trimmed();
  // Beginnings of a number must be Intermediate, because Invalid would refuse the keystroke. The
  // range is not checked here.
  if (trimmed.isEmpty() || trimmed == locale().decimalPoint() || trimmed == QStringLiteral("-")) {
    return QValidator::Intermediate;
  }
  bool ok = false;
  locale().toDouble(trimmed, &ok);
  return ok ? QValidator::Acceptable : QValidator::Invalid;
}

BoundedDelayControl::BoundedDelayControl(std::function<double()> value, std::function<void(double)> setValue,
                                         BoundedDelay bounds, const QString& accessibilityLabel, Options options,
                                         QWidget* parent)
    : QWidget(parent),
      m_value(std::move(value)),
      m_setValue(std::move(setValue)),
      m_bounds(bounds),
      m_options(std::move(options)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // Groups the field and its unit so that they can be disabled together while the reset button
  // stays usable.
  m_group = new QWidget(this);
  auto* group = new QHBoxLayout(m_group);
  group->setContentsMargins(0, 0, 0, 0);
  group->setSpacing(6);
  m_field = new DelaySpinBox(bounds, m_group);
  m_field->setAccessibleName(accessibilityLabel);
  m_group->setAccessibleName(accessibilityLabel);
  auto* unit = new QLabel(tr("s"), m_group);
  QPalette secondary = unit->palette();
  secondary.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(unit->palette()));
  unit->setPalette(secondary);
  group->addWidget(m_field);
  group->addWidget(unit);
  m_reset = new QToolButton(this);
  m_reset->setAutoRaise(true);
  m_reset->setIcon(ui::symbolIcon(QStringLiteral("arrow.counterclockwise"), QPalette::WindowText));
  m_reset->setIconSize(QSize(14, 14));
  m_reset->setToolTip(tr("Reset"));
  m_reset->setAccessibleName(tr("Reset"));
  row->addStretch(1);
  row->addWidget(m_group);
  row->addWidget(m_reset);

  connect(m_field, &QDoubleSpinBox::valueChanged, this, [this](double v) { setNormalizedValue(v); });
  connect(m_reset, &QToolButton::clicked, this, [this] {
    // A reset action replaces the plain write of the default value; the redraw and the signal
    // follow in both cases.
    if (m_options.resetAction) {
      m_options.resetAction();
    } else {
      m_setValue(m_bounds.resetValue());
    }
    refresh();
    Q_EMIT valueChanged();
  });
  refresh();
}

// The order matters: refresh() shows the stored value, so storing comes first, and listeners are
// told last. With bounds of 0 to 0.5, a typed 9 is stored as 0.5, shown as 0.5 and announced once.
void BoundedDelayControl::setNormalizedValue(double value) {
  m_setValue(m_bounds.normalized(value));
  refresh();
  Q_EMIT valueChanged();
}

void BoundedDelayControl::refresh() {
  const double shown = normalizedValue();
  // The text is compared as well, because 0.350 has the right value but needs rewriting as 0.35.
  // When both match, the field is left alone and the cursor stays put.
  if (m_field->value() != shown || m_field->text() != m_field->textFromValue(shown)) {
    // Without this, setValue would emit valueChanged and lead back through setNormalizedValue to
    // here.
    const QSignalBlocker blocker(m_field);
    m_field->setValue(shown);
  }
  m_group->setEnabled(!(m_options.inputsDisabled && m_options.inputsDisabled()));
  // A resetDisabled callback replaces the comparison with the default; the two are not combined.
  const bool resetDisabled =
      m_options.resetDisabled ? m_options.resetDisabled() : m_bounds.isAtDefault(shown);
  m_reset->setEnabled(!resetDisabled);
}

void BoundedDelayControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_options.normalizesOnAppear) {
    // Writes on each showing, so an out-of-range preference is corrected in storage, not just on
    // screen.
    m_setValue(normalizedValue());
    Q_EMIT valueChanged();
  }
  refresh();
}

BoundedDelayControl* makeDelaySettingControl(const DelaySetting& setting,
                                             std::shared_ptr<platform::UserDefaults> defaults, QWidget* parent) {
  const QString key = setting.key;
  const BoundedDelay bounds = setting.bounds;
  // The callbacks hold copies of the key and bounds and share ownership of the defaults, so they
  // don't depend on the setting object. The getter may return an out-of-range number; the control
  // normalises it.
  return new BoundedDelayControl(
      [defaults, key, bounds] { return defaults->numberValue(key).value_or(bounds.defaultValue); },
      [defaults, key](double v) { defaults->setNumber(key, v); }, bounds,
      tr(setting.accessibilityLabel.toUtf8().constData()), {}, parent);
}

HintWindowDelayControl::HintWindowDelayControl(std::shared_ptr<platform::UserDefaults> defaults, QWidget* parent)
    : QWidget(parent), m_delay(std::move(defaults)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  BoundedDelayControl::Options options;
  options.inputsDisabled = [this] { return m_delay.inputsDisabled(); };
  // Writing back on showing would go through setFieldValue() and end "Never": a stored -1 would be
  // replaced by the remembered delay.
  options.normalizesOnAppear = false;
  options.resetAction = [this] { m_delay.reset(); };
  // The built-in rule would disable the button whenever 0 is shown, even during "Never", when a
  // reset still has an effect.
  options.resetDisabled = [this] { return m_delay.resetDisabled(); };
  m_control = new BoundedDelayControl([this] { return m_delay.fieldValue(); },
                                      [this](double v) { m_delay.setFieldValue(v); }, HintWindowDelay::bounds,
                                      tr("Hint window delay"), std::move(options), this);
  m_never = new QCheckBox(tr("Never"), this);
  // Read beside the Search Trigger's own "Never": each says what it is for.
  m_never->setAccessibleName(tr("Show Hints: Never"));
  row->addWidget(m_control);
  row->addWidget(m_never);
  connect(m_never, &QCheckBox::toggled, this, [this](bool on) {
    m_delay.setNever(on);
    refresh();
  });
  // Needed because a reset in the control can end "Never", and the box must then be unticked.
  connect(m_control, &BoundedDelayControl::valueChanged, this, [this] { refresh(); });
  refresh();
}

void HintWindowDelayControl::refresh() {
  {
    // Keeps setChecked from emitting toggled, which would call setNever and start another refresh
    // inside this one.
    const QSignalBlocker blocker(m_never);
    m_never->setChecked(m_delay.isNever());
  }
  // Turning "Never" on or off also changes whether the field and the reset button are enabled.
  m_control->refresh();
}

void HintWindowDelayControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Brings the remembered delay into line with the stored one, even if that was written without
  // this class's setters.
  m_delay.rememberAutomaticDelay();
  refresh();
}

}  // namespace settings
