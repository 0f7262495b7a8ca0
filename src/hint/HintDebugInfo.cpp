/*
 * Shows how overlay detection judged the windows on screen, as text for people. detectionWindows()
 * runs the detector and joins its decisions with the window data, windowInfo() turns each snapshot
 * into display values, and windowOptionSnapshots() groups the front ones under a label.
 * copyText(), accessibilityLabel() and estimatedDisplayHeight() then read those groups; the height
 * is computed from the same summary lines that copyText() writes, so a change to summary() alters
 * both.
 */
#include "hint/HintDebugInfo.h"

#include <algorithm>
#include <cmath>

#include "engine/DisabledApplicationOverlay.h"
#include "hint/HintTranslation.h"

namespace {

// Cuts towards zero rather than rounding: 3.7 gives 3 and -3.7 gives -3.
QString wholeNumber(double value) { return QString::number(static_cast<qint64>(std::trunc(value))); }

// Division rounded up, with at least one line for empty text: 81 characters at 40 per line give
// (81 + 39) / 40 = 3.
int lineCount(qsizetype characters, int charactersPerLine) {
  return std::max(1, static_cast<int>((characters + charactersPerLine - 1) / charactersPerLine));
}

}  // namespace

// Empty parts are dropped together with their separator, while the pid is present for every
// application: without a bundle identifier the text is "name | path | pid: 42".
QString HintWindowDebugInfo::applicationDescription(const std::optional<platform::ApplicationInfo>& application) {
  if (!application) return QStringLiteral("None");
  QStringList parts;
  for (const QString& part : {application->name, application->bundleIdentifier, application->path}) {
    if (!part.isEmpty()) parts << part;
  }
  parts << QStringLiteral("pid: ") + QString::number(application->processId);
  return parts.join(QStringLiteral(" | "));
}

// `windows`, `kept` and `decisions` run in parallel: index i means the same window in all three.
// Entries that the detector cannot convert are left out of both vectors, which keeps the indexes
// aligned.
std::vector<HintWindowDebugInfo::WindowSnapshot> HintWindowDebugInfo::detectionWindows(
    const std::optional<std::vector<platform::WindowInfo>>& entries, const DetectionContext& context) {
  if (!entries) return {};
  namespace Detector = DisabledApplicationOverlayDetector;
  std::vector<Detector::Window> windows;
  std::vector<const platform::WindowInfo*> kept;  // the entry of each window
  for (const platform::WindowInfo& entry : *entries) {
    if (auto window = Detector::Window::fromWindowInfo(entry)) {
      windows.push_back(*window);
      // Points into `entries`, which outlives this function's use of it; the loop variable has to
      // stay a reference for that.
      kept.push_back(&entry);
    }
  }
  const std::optional<qint64> frontmostPID =
      context.frontmostApplication ? std::optional<qint64>(context.frontmostApplication->processId) : std::nullopt;
  auto isDisabled = [&](qint64 pid) {
    // Without a way to compare applications, no process counts as disabled.
    if (!context.isSameApplication) return false;
    return std::any_of(context.disabledApplicationPaths.begin(), context.disabledApplicationPaths.end(),
                       [&](const QString& path) { return context.isSameApplication(pid, path); });
  };
  const auto decisions = Detector::decisions(windows, context.ownProcessId, frontmostPID, isDisabled);

  std::vector<WindowSnapshot> out;
  for (size_t i = 0; i < windows.size(); ++i) {
    WindowSnapshot snapshot;
    snapshot.ownerPID = static_cast<qint32>(windows[i].ownerPID);
    snapshot.layer = windows[i].layer;
    snapshot.isOnscreen = windows[i].isOnscreen;
    snapshot.bounds = windows[i].bounds;
    snapshot.windowName = kept[i]->name;
    snapshot.windowID = kept[i]->windowID;
    snapshot.alpha = kept[i]->alpha;
    // The owner is named by the application its process runs.
    if (context.ownerName) snapshot.ownerName = context.ownerName(windows[i].ownerPID);
    snapshot.verdict = decisions[i].isOverlay ? QStringLiteral("match") : QStringLiteral("ignored");
    snapshot.reason = decisions[i].reason;
    // Compares the detector's reason word for word. If that wording changes, this clearer reason
    // for an empty list no longer appears.
    if (snapshot.reason == QLatin1String("owner app is not disabled") && context.disabledApplicationPaths.isEmpty())
      snapshot.reason = QStringLiteral("no disabled apps configured");
    out.push_back(std::move(snapshot));
  }
  return out;
}

std::vector<HintWindowDebugInfo::WindowOptionSnapshot> HintWindowDebugInfo::windowOptionSnapshots(
    const platform::WindowList& windowList, const DetectionContext& context) {
  // Detection gets the full list, and the limit of 20 applies only to what is shown. As the list
  // runs front to back, the frontmost windows are the ones kept.
  const auto snapshots = detectionWindows(windowList.onScreenWindowsFrontToBack(), context);
  WindowOptionSnapshot option{QStringLiteral("overlayDetection"), QStringLiteral("Overlay detection windows"), {}};
  const size_t n = std::min<size_t>(20, snapshots.size());
  for (size_t i = 0; i < n; ++i) option.windows.push_back(snapshots[i].windowInfo());
  // The option is returned even without windows, so its label still appears, followed by "None".
  return {option};
}

HintWindowDebugInfo::WindowInfo HintWindowDebugInfo::WindowSnapshot::windowInfo() const {
  WindowInfo info;
  QString boundsText;
  if (bounds) {
    // The standard text form of a rectangle: {{x, y}, {w, h}}.
    boundsText = QStringLiteral("{{%1, %2}, {%3, %4}}")
                     .arg(bounds->x())
                     .arg(bounds->y())
                     .arg(bounds->width())
                     .arg(bounds->height());
  }
  // Uses the raw values, not the placeholders below. Window 7 of pid 42 on layer 0, named "A" and
  // without bounds, gives "7-42-0-A-"; the empty last part keeps its dash.
  info.id = QStringList{windowID ? QString::number(*windowID) : QStringLiteral("unknown"), QString::number(ownerPID),
                        QString::number(layer), windowName.value_or(QString()), boundsText}
                .join(QLatin1Char('-'));
  info.name = windowName && !windowName->isEmpty() ? *windowName : QStringLiteral("(untitled)");
  info.ownerName = ownerName && !ownerName->isEmpty() ? *ownerName : QStringLiteral("(untitled)");
  info.ownerPID = ownerPID;
  info.windowID = windowID;
  info.layer = layer;
  info.isOnscreen = isOnscreen;
  info.alpha = alpha;
  if (bounds) {
    // The position is printed as given and the size from the normalized rectangle, so a negative
    // width appears as positive: x 100, y 50, width -20, height 30 gives "100,50 20x30".
    const QRectF r = bounds->normalized();
    info.frame = wholeNumber(bounds->x()) + QLatin1Char(',') + wholeNumber(bounds->y()) + QLatin1Char(' ') +
                 wholeNumber(r.width()) + QLatin1Char('x') + wholeNumber(r.height());
  } else {
    info.frame = QStringLiteral("unknown");
  }
  info.verdict = verdict;
  info.reason = reason;
  return info;
}

// Unknown window numbers and alpha values are left out entirely, so the number of parts varies; an
// unknown frame is still written, as "unknown".
QString HintWindowDebugInfo::WindowInfo::summary(int) const {
  QStringList parts{verdict, name, QStringLiteral("owner ") + ownerName,
                    QStringLiteral("pid ") + QString::number(ownerPID)};
  if (windowID) parts << QStringLiteral("window ") + QString::number(*windowID);
  parts << QStringLiteral("layer ") + QString::number(layer);
  parts << QStringLiteral("onscreen ") + (isOnscreen ? QStringLiteral("true") : QStringLiteral("false"));
  if (alpha) parts << QStringLiteral("alpha ") + QString::asprintf("%.2f", *alpha);
  parts << QStringLiteral("frame ") + frame;
  parts << QStringLiteral("reason ") + reason;
  return parts.join(QStringLiteral(" | "));
}

// The short form, read out by accessibilityLabel(). It leaves out the verdict and reason that the
// other summary() carries.
QString HintWindowDebugInfo::WindowOptionSnapshot::summary() const {
  if (windows.empty()) return QStringLiteral("None");
  QStringList parts;
  for (const auto& window : windows)
    parts << window.name + QStringLiteral(" owner: ") + window.ownerName + QStringLiteral(" pid: ") +
                 QString::number(window.ownerPID);
  return parts.join(QStringLiteral(" / "));
}

QString HintWindowDebugInfo::copyText() const {
  QStringList lines{QStringLiteral("Hint Window Debug Info")};
  if (currentApplication) lines << QStringLiteral("Current App: ") + *currentApplication;
  for (const auto& option : windowOptions) {
    lines << option.label;
    if (option.windows.empty()) {
      lines << QStringLiteral("Window: None");
      continue;
    }
    // Numbering starts at 1 again for each option.
    for (size_t i = 0; i < option.windows.size(); ++i)
      lines << QLatin1Char('#') + QString::number(i + 1) + QStringLiteral(": ") +
                   option.windows[i].summary(static_cast<int>(i + 1));
  }
  return lines.join(QLatin1Char('\n'));
}

// Adds up one height per row, 3 between neighbouring rows and 12 on top. With a line height of 12,
// no application and one empty option, the rows are 16, 16 and 13: 45 + 12 + 2 * 3 = 63.
double HintWindowDebugInfo::estimatedDisplayHeight(double contentWidth, TextMetrics metrics) const {
  // The lower bound of 1 keeps a zero or negative metric out of the division below.
  const double characterWidth = std::max(metrics.characterWidth, 1.0);
  // A content width of 262 with characters 10 wide leaves 200, so 20 characters per line. If the
  // width is too small for the margins, one character per line is assumed.
  const int charactersPerLine = std::max(
      1, static_cast<int>(std::floor(std::max(contentWidth - 54 - 8, characterWidth) / characterWidth)));
  // A value's row is at least one title line high.
  const auto valueHeight = [&](qsizetype characters) {
    return std::max(13.0, metrics.lineHeight * lineCount(characters, charactersPerLine));
  };
  std::vector<double> heights{16};
  if (currentApplication) heights.push_back(valueHeight(currentApplication->size()));
  for (const auto& option : windowOptions) {
    heights.push_back(16);
    if (option.windows.empty()) {
      // Four characters is the length of "None", the text summary() gives for an empty option.
      heights.push_back(valueHeight(4));
      continue;
    }
    for (size_t i = 0; i < option.windows.size(); ++i)
      heights.push_back(valueHeight(option.windows[i].summary(static_cast<int>(i + 1)).size()));
  }
  double sum = 0;
  for (double h : heights) sum += h;
  // `heights` starts with the title row, so size() - 1 cannot wrap below zero.
  return sum + 12 + 3.0 * static_cast<double>(heights.size() - 1);
}

QString HintWindowDebugInfo::accessibilityLabel() const {
  QStringList options;
  for (const auto& option : windowOptions) options << option.label + QStringLiteral(": ") + option.summary();
  // The application part brings its own full stop and trailing space, so leaving it out leaves no
  // gap in the sentence.
  const QString applicationPart =
      currentApplication ? HintTranslation::tr("Current app %1. ").arg(*currentApplication)
                         : QString();
  // One arg() call fills both places in a single pass, so a "%2" inside an application's name is
  // not mistaken for a placeholder.
  return HintTranslation::tr("Debug info. %1%2")
      .arg(applicationPart, options.join(QStringLiteral(". ")));
}
