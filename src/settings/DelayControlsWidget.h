#pragma once
// The delay controls: BoundedDelayControl (a number field with its unit, a
// stepper that lands on whole steps and a reset button) and
// HintWindowDelayControl (the same for the hint-window delay, with "Never").
// Both write their preference the moment it changes.
#include <QDoubleSpinBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "settings/BoundedDelay.h"

class QCheckBox;
class QToolButton;

namespace settings {

// The number field and stepper: steps go to the next whole step of the
// increment; typed values are kept as typed until the field is left.
class DelaySpinBox : public QDoubleSpinBox {
  Q_OBJECT
 public:
  explicit DelaySpinBox(BoundedDelay bounds, QWidget* parent = nullptr);
  void stepBy(int steps) override;
  QString textFromValue(double value) const override;
  double valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;

 protected:
  StepEnabled stepEnabled() const override;
  // The wheel scrolls the page unless the field has the focus.
  void wheelEvent(QWheelEvent* event) override;

 private:
  BoundedDelay m_bounds;
};

class BoundedDelayControl : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::function<bool()> inputsDisabled;  // empty: never disabled
    bool normalizesOnAppear = true;
    std::function<void()> resetAction;    // empty: set the normalised default
    std::function<bool()> resetDisabled;  // empty: disabled at the default
  };
  BoundedDelayControl(std::function<double()> value, std::function<void(double)> setValue, BoundedDelay bounds,
                      const QString& accessibilityLabel, Options options, QWidget* parent = nullptr);

  double normalizedValue() const { return m_bounds.normalized(m_value()); }
  void setNormalizedValue(double value);
  // Shows the current value and enabled states again.
  void refresh();

  DelaySpinBox* field() const { return m_field; }
  QToolButton* resetButton() const { return m_reset; }

 Q_SIGNALS:
  void valueChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::function<double()> m_value;
  std::function<void(double)> m_setValue;
  BoundedDelay m_bounds;
  Options m_options;
  DelaySpinBox* m_field;
  QWidget* m_group;
  QToolButton* m_reset;
};

// A delay preference of the delays pane as a control.
BoundedDelayControl* makeDelaySettingControl(const DelaySetting& setting,
                                             std::shared_ptr<platform::UserDefaults> defaults,
                                             QWidget* parent = nullptr);

class HintWindowDelayControl : public QWidget {
  Q_OBJECT
 public:
  explicit HintWindowDelayControl(std::shared_ptr<platform::UserDefaults> defaults, QWidget* parent = nullptr);

  BoundedDelayControl* delayControl() const { return m_control; }
  QCheckBox* neverToggle() const { return m_never; }
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  HintWindowDelay m_delay;
  BoundedDelayControl* m_control;
  QCheckBox* m_never;
};

}  // namespace settings
