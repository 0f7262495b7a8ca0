/*
 * Separates the code that drives the key engine from the engine's class, through an abstract
 * interface and an adapter that forwards to a real engine. Code written against the interface
 * needs neither the engine's header nor a running engine.
 */
#pragma once
// What the shell drives of the key engine. The engine's own class serves it in
// the app (KeyEventEngineControl); tests record the calls.
#include <QString>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"
#include "platform/Workspace.h"

class KeyEventEngine;

class EngineControl {
 public:
  // Virtual, so deleting an implementation through an EngineControl pointer runs its own
  // destructor.
  virtual ~EngineControl() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void enable() = 0;
  virtual void disable() = 0;
  virtual void updateBindings(const std::vector<FlatKeysAndActionRow>& rows,
                              const std::optional<QString>& frontmostAppPath) = 0;
  virtual void cancelActiveInputForFrontmostApplicationChange(std::optional<double> changedAt) = 0;
  virtual void refreshDisabledOverlayDetectionConfiguration(
      const std::optional<platform::ApplicationInfo>& frontmostApplication) = 0;
};

class KeyEventEngineControl final : public EngineControl {
 public:
  explicit KeyEventEngineControl(KeyEventEngine& engine) : m_engine(engine) {}
  void start() override;
  void stop() override;
  void enable() override;
  void disable() override;
  void updateBindings(const std::vector<FlatKeysAndActionRow>& rows,
                      const std::optional<QString>& frontmostAppPath) override;
  void cancelActiveInputForFrontmostApplicationChange(std::optional<double> changedAt) override;
  void refreshDisabledOverlayDetectionConfiguration(
      const std::optional<platform::ApplicationInfo>& frontmostApplication) override;

 private:
  // Not owned: the engine must outlive this object. Being a reference, it can be neither null nor
  // changed later.
  KeyEventEngine& m_engine;
};
