/*
 * Keeps delays, in seconds, within their ranges and reads them from the user defaults. Values are
 * clamped and rounded to whole milliseconds before they are stepped or compared, so tiny
 * floating-point differences don't count. The hint-window delay spreads its state over two stored
 * numbers, the delay in use and the last automatic one, so that leaving "Never" can bring the old
 * delay back.
 */
#include "settings/BoundedDelay.h"

#include <algorithm>
#include <cmath>

#include "model/PreferenceKeys.h"
#include "platform/UserDefaults.h"
#include "store/PreferencesManager.h"

namespace settings {

// Divided back by 1000 (not multiplied by 0.001) so 0.35 stays 0.35, not 0.35000000000000003.
double roundedToMilliseconds(double seconds) { return std::round(seconds / 0.001) / 1000.0; }

double BoundedDelay::normalized(double value) const {
  if (!std::isfinite(value)) return defaultValue;
  return roundedToMilliseconds(std::min(std::max(value, lower), upper));
}

// Counts the whole steps in the value and goes one further. The small addition absorbs division
// error: 0.15 / 0.05 gives 2.9999999999999996, whose floor of 2 would lead back to 0.15; with it
// the count is 3 and the result 0.2. Needs a non-zero increment.
double BoundedDelay::steppedUp(double value) const {
  const double current = normalized(value);
  return normalized((std::floor(current / increment + 0.000001) + 1) * increment);
}

double BoundedDelay::steppedDown(double value) const {
  const double current = normalized(value);
  // Mirrors steppedUp: 0.17 / 0.05 is 3.4, rounded up to 4, and one less gives 0.15. A step below
  // lower is clamped back to it.
  return normalized((std::ceil(current / increment - 0.000001) - 1) * increment);
}

bool BoundedDelay::isAtDefault(double value) const {
  return roundedToMilliseconds(value) == roundedToMilliseconds(defaultValue);
}

double DelaySetting::storedValue(const platform::UserDefaults& defaults) const {
  return bounds.normalized(defaults.numberValue(key).value_or(bounds.defaultValue));
}

namespace DelaySettings {

const DelaySetting suppressionAfterTyping{PreferenceKeys::TapPreservingHoldLeaderSuppressionAfterTypingDelay,
                                          {0.0, 0.5, 0.2, 0.05},
                                          QStringLiteral("Tap-preserving hold leader after typing protection delay")};
const DelaySetting activation{PreferenceKeys::TapPreservingHoldLeaderActivationDelay,
                              {0.05, 0.5, 0.2, 0.05},
                              QStringLiteral("Tap-preserving hold leader activation delay")};
const DelaySetting tapLeaderIdleTimeout{PreferenceKeys::TapLeaderIdleTimeout, {1.0, 30.0, 5.0, 0.5},
                                        QStringLiteral("Tap leader idle timeout")};
const DelaySetting singleModifierTapMaximumDuration{PreferenceKeys::SingleModifierTapMaximumDuration,
                                                    {0.1, 1.0, 0.35, 0.01},
                                                    QStringLiteral("Single-modifier tap maximum duration")};

bool showsActivationDelayWarning(const platform::UserDefaults& defaults) {
  const double stored = defaults.numberValue(activation.key).value_or(activation.bounds.defaultValue);
  if (!std::isfinite(stored)) return false;
  // 0.1996 rounds to 0.2 and gives no warning; 0.1994 becomes 0.199 and does.
  return activation.bounds.normalized(stored) < 0.2;
}

}  // namespace DelaySettings

const BoundedDelay HintWindowDelay::bounds{0.0, 5.0, 0.0, 0.5};

HintWindowDelay::HintWindowDelay(std::shared_ptr<platform::UserDefaults> defaults) : m_defaults(std::move(defaults)) {}

double HintWindowDelay::normalized(double value) {
  if (!std::isfinite(value) || value <= 0) return 0;
  return roundedToMilliseconds(std::min(value, 5.0));
}

// Left unnormalised: normalising would turn a stored -1 into 0, and isNever() could no longer see
// it.
double HintWindowDelay::delay() const {
  return m_defaults->numberValue(PreferenceKeys::HintWindowDelayAfterSpaceKeyDown).value_or(0.0);
}

double HintWindowDelay::restoredAutomaticDelay() const {
  return m_defaults->numberValue(PreferenceKeys::HintWindowAutomaticDelayBeforeNever).value_or(0.0);
}

double HintWindowDelay::fieldValue() const {
  return normalized(isNever() ? restoredAutomaticDelay() : delay());
}

void HintWindowDelay::setDelay(double value) {
  m_defaults->setNumber(PreferenceKeys::HintWindowDelayAfterSpaceKeyDown, value);
  // -1 leaves the remembered delay alone, so it is still there when "Never" goes off.
  if (value != -1) m_defaults->setNumber(PreferenceKeys::HintWindowAutomaticDelayBeforeNever, normalized(value));
}

void HintWindowDelay::setFieldValue(double value) {
  // Zero or more after this, so entering a value also ends "Never".
  const double v = normalized(value);
  m_defaults->setNumber(PreferenceKeys::HintWindowAutomaticDelayBeforeNever, v);
  setDelay(v);
}

// Reset stays enabled during "Never" even if the field shows 0, because it also ends "Never".
bool HintWindowDelay::resetDisabled() const { return !isNever() && normalized(delay()) == 0; }

void HintWindowDelay::reset() {
  m_defaults->setNumber(PreferenceKeys::HintWindowAutomaticDelayBeforeNever, 0.0);
  setDelay(0.0);
}

void HintWindowDelay::setNever(bool never) {
  // Without this return a second setNever(true) would normalise -1 to 0 and overwrite the
  // remembered delay.
  if (never == isNever()) return;
  if (never) {
    // Must precede setDelay(-1), which overwrites what delay() reads. With 1.5 stored, 1.5 is
    // remembered and -1 stored; setNever(false) then puts 1.5 back.
    m_defaults->setNumber(PreferenceKeys::HintWindowAutomaticDelayBeforeNever, normalized(delay()));
    setDelay(-1);
  } else {
    setDelay(normalized(restoredAutomaticDelay()));
  }
}

void HintWindowDelay::rememberAutomaticDelay() {
  if (!isNever()) m_defaults->setNumber(PreferenceKeys::HintWindowAutomaticDelayBeforeNever, normalized(delay()));
}

}  // namespace settings
