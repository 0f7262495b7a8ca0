/*
 * Builds the texts of the delay rows from a single pass over the bindings. The pass reduces the
 * rows to three flags, one for each kind of leader key that a delay can depend on. Each flag then
 * decides whether its row carries a note that the setting currently has no effect. The titles,
 * descriptions and the one warning text do not depend on the bindings; whether that warning is
 * shown is left to the view.
 */
#include "settings/DelayOptionsDescriptionModel.h"

#include <QCoreApplication>

#include "settings/SettingsTranslation.h"

namespace settings {

// An absent list and an empty list differ: without a list no note appears, while an empty list
// leaves all three flags false and gives every row but the hint window its note.
DelayOptionsDescriptionModel::DelayOptionsDescriptionModel(
    const std::optional<std::vector<FlatKeysAndActionRow>>& bindings) {
  // One enabled tap leader on a key combination sets only tap, so the third row has no note, while
  // the two hold rows and the single-modifier row have one.
  bool tapPreservingHold = false, tap = false, singleModifierTap = false;
  if (bindings) {
    for (const auto& row : *bindings) {
      // A disabled leader key does not count as using a delay.
      if (!row.enabled) continue;
      if (const auto* hold = row.leaderKey.holdInfo()) tapPreservingHold |= hold->keepsTapFunction;
      if (const auto* tapInfo = row.leaderKey.tapInfo()) {
        tap = true;
        singleModifierTap |= !tapInfo->hotKey.isCombo();
      }
    }
  }
  // The text is translated only when the note is really needed, so callers pass the plain source
  // string.
  auto note = [&](bool present, const char* text) -> std::optional<QString> {
    if (!bindings || present) return std::nullopt;
    return tr(text);
  };
  const char* holdNote = "Current configuration: no enabled tap-preserving hold leaders use this setting.";
  // The order must match RowIndex, because the views pick their row by that index.
  rows = {
      Row{tr("After typing, protect tap-preserving hold leaders for"),
          tr("Starts after you type any normal key. During this window, hold leaders that keep their tap function "
             "are protected from shortcut recognition.") +
              QStringLiteral("\n\n") +
              tr("If Space sometimes disappears while typing quickly, increase this delay; if tap-preserving hold "
                 "shortcuts feel unavailable right after typing, decrease it. Dedicated hold leaders become ready "
                 "immediately."),
          note(tapPreservingHold, holdNote), std::nullopt},
      Row{tr("Tap-preserving hold leaders become ready after"),
          tr("Starts when you press and hold a hold leader that keeps its tap function. Before this delay passes, "
             "pressing another key is treated as normal typing.") +
              QStringLiteral("\n\n") +
              tr("If shortcuts feel slow after you deliberately hold a tap-preserving leader, decrease this delay; if "
                 "quick taps or normal key sequences are being mistaken for shortcuts, increase it. Dedicated hold "
                 "leaders become ready immediately."),
          note(tapPreservingHold, holdNote),
          tr("This is shorter than the recommended 0.2s. Quick taps or normal key sequences may be interpreted as "
             "hold shortcuts unless you release very quickly.")},
      Row{tr("Tap leaders wait for trigger for"),
          tr("Starts after you tap a tap leader. During this window, pressing a mapped trigger runs its action. If no "
             "trigger arrives before the timeout, Orvane exits leader mode."),
          note(tap, "Current configuration: no enabled tap leaders use this setting."), std::nullopt},
      Row{tr("Hint Window"),
          tr("Starts after Orvane becomes ready. This only controls when the hint window appears; it does not change "
             "when shortcuts become active. Choose never if you do not want hints to appear automatically."),
          std::nullopt, std::nullopt},
      Row{tr("Single-modifier taps can last up to"),
          tr("Starts when you press a single-modifier tap leader such as Super or Ctrl. Release within this window to "
             "activate the leader; hold longer to use the modifier normally."),
          note(singleModifierTap, "Current configuration: no enabled single-modifier tap leaders use this setting."),
          std::nullopt},
  };
}

}  // namespace settings
