#pragma once
// The arithmetic behind the delay controls: a seconds value kept inside its
// range at millisecond resolution, the stepper that lands on whole steps, the
// reset rule, and the hint-window delay with its "Never" (-1) that remembers
// the automatic delay to return to.
#include <QString>
#include <memory>

namespace platform {
class UserDefaults;
}

namespace settings {

// Rounds seconds to whole milliseconds, halves away from zero.
double roundedToMilliseconds(double seconds);

struct BoundedDelay {
  double lower = 0;
  double upper = 0;
  double defaultValue = 0;
  double increment = 0;

  // Not finite: the default unchanged; otherwise clamped, then rounded.
  double normalized(double value) const;
  // The next whole step above (below) the normalised value, normalised.
  double steppedUp(double value) const;
  double steppedDown(double value) const;
  // The value the reset button sets.
  double resetValue() const { return normalized(defaultValue); }
  // Reset is disabled while the value is the default, both to the millisecond.
  bool isAtDefault(double value) const;
};

// One delay preference of the delays pane.
struct DelaySetting {
  QString key;
  BoundedDelay bounds;
  QString accessibilityLabel;  // English; shown through tr()

  double storedValue(const platform::UserDefaults& defaults) const;  // normalised; absent = default
};

namespace DelaySettings {
extern const DelaySetting suppressionAfterTyping;  // row 1
extern const DelaySetting activation;              // row 2
extern const DelaySetting tapLeaderIdleTimeout;    // row 3
extern const DelaySetting singleModifierTapMaximumDuration;  // row 5

// The activation-delay warning: the stored value, clamped and rounded, is
// below the recommended 0.2 s. A value that is not finite warns not.
bool showsActivationDelayWarning(const platform::UserDefaults& defaults);
}  // namespace DelaySettings

// The hint-window delay with its "Never" toggle, over the user defaults
// "HintWindowDelayAfterSpaceKeyDown" (-1 = never) and
// "HintWindowAutomaticDelayBeforeNever".
class HintWindowDelay {
 public:
  static const BoundedDelay bounds;  // 0 to 5, default 0, step 0.5

  explicit HintWindowDelay(std::shared_ptr<platform::UserDefaults> defaults);

  // Not finite or not positive: 0; otherwise at most 5, rounded.
  static double normalized(double value);

  double delay() const;  // as stored (absent or not a number: 0)
  bool isNever() const { return delay() == -1; }
  double restoredAutomaticDelay() const;
  // What the field shows: the delay, or the remembered one while "Never" is on.
  double fieldValue() const;
  void setFieldValue(double value);
  bool inputsDisabled() const { return isNever(); }
  bool resetDisabled() const;
  void reset();
  void setNever(bool never);
  // When the control appears: remember the delay in use (unless never).
  void rememberAutomaticDelay();

 private:
  void setDelay(double value);
  std::shared_ptr<platform::UserDefaults> m_defaults;
};

}  // namespace settings
