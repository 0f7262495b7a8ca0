/*
 * Forwards each call unchanged to the key engine. The adapter adds no state, checks or locking, so
 * the engine's own rules on call order and threads apply directly to its callers. The engine's
 * full definition is needed here, since the header only forward-declares it.
 */
#include "app/EngineControl.h"

#include "engine/KeyEventEngine.h"

void KeyEventEngineControl::start() { m_engine.start(); }
void KeyEventEngineControl::stop() { m_engine.stop(); }
void KeyEventEngineControl::enable() { m_engine.enable(); }
void KeyEventEngineControl::disable() { m_engine.disable(); }
void KeyEventEngineControl::updateBindings(const std::vector<FlatKeysAndActionRow>& rows,
                                           const std::optional<QString>& frontmostAppPath) {
  m_engine.updateBindings(rows, frontmostAppPath);
}
void KeyEventEngineControl::cancelActiveInputForFrontmostApplicationChange(std::optional<double> changedAt) {
  m_engine.cancelActiveInputForFrontmostApplicationChange(changedAt);
}
void KeyEventEngineControl::refreshDisabledOverlayDetectionConfiguration(
    const std::optional<platform::ApplicationInfo>& frontmostApplication) {
  m_engine.refreshDisabledOverlayDetectionConfiguration(frontmostApplication);
}
