#pragma once
// English lines for the input activity log: one per recorder entry, in aligned
// columns with a tone the window turns into a colour, and the plain text that
// "Copy All" puts on the clipboard.
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "engine/InputActivityRecorder.h"
#include "engine/KeyEventEngineCore.h"

namespace InputActivityLogFormatter {

enum class Tone { neutral, dimmed, leader, typing, alert, action, application };

struct RenderedLine {
  QString time;
  QString delta;
  QString body;
  Tone tone = Tone::neutral;
  // time + " " + delta + "  " + body
  QString displayText() const { return time + QLatin1Char(' ') + delta + QStringLiteral("  ") + body; }
  bool operator==(const RenderedLine&) const = default;
};

RenderedLine renderedLine(const InputActivityRecorder::Entry& entry, const std::optional<QDateTime>& previousDate);
QString plainText(const std::vector<InputActivityRecorder::Entry>& entries, const QString& header);

QString text(const KeyEventEngineCore::Effects& effects);
QString text(const KeyEventEngineCore::DecisionTrace& trace);
QString text(const KeyEventEngineCore::DebugStateSnapshot& snapshot);
Tone tone(const KeyEventEngineCore::DecisionTrace& trace);
Tone tone(const InputActivityRecorder::InputDetails& details);

}  // namespace InputActivityLogFormatter
