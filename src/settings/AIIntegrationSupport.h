#pragma once
// What the AI-integration pane offers, without a screen: the MCP bundle that
// makes an assistant's desktop client start `orvane-cli mcp`, the skill
// archive, the integration guide and the path of the command-line tool.
//
// Both archives are written in-process (ZipArchive): no archiving program and
// no working folder, and a failed export leaves the destination as it was.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace settings {

class SettingsContent;

namespace AIIntegrationSupport {

// The command-line tool beside the running program (the installed one when
// the app runs installed); the bundle's server entry and "Copy CLI Path" name it.
QString cliPath(const QString& applicationDirectory);
QString cliPath();  // of the running program
// The folder of the app's resources: "share/orvane" beside the program's
// folder ("<prefix>/bin/orvane" -> "<prefix>/share/orvane").
QString resourceDirectory(const QString& applicationDirectory);
QString resourceDirectory();

// "2.1" -> "2.1.0", "3" -> "3.0.0", "" -> "1.0.0"; three or more parts stay.
QString semver(const QString& version);

struct MCPBTool {
  const char* name;
  const char* description;
};
// The eleven tools of `orvane-cli mcp`, in the order it lists them.
const std::vector<MCPBTool>& mcpbTools();

// The manifest; `version` is the app's short version (none: "1.0.0").
QJsonObject mcpbManifest(const std::optional<QString>& version, const QString& entryPoint);
// Pretty, keys sorted in every object, "/" written as "\/".
QByteArray mcpbManifestData(const std::optional<QString>& version, const QString& entryPoint);

// Writes the bundle (only "manifest.json") to `destination`, replacing a file
// there. Returns the failure's description, or nothing.
std::optional<QString> createMCPBArchive(const QString& destination, const std::optional<QString>& version,
                                         const QString& entryPoint);
std::optional<QString> createMCPBArchive(const QString& destination);  // this app's version and tool

// Where the skill folder "orvane" may be, in the order tried: the resource
// folder's "orvane", then "integrations/skills/orvane" three folders above the
// program's folder when that is this project's checkout with its build inside
// (build/<config>/bin): its CMakeLists.txt declares the project, and it is the
// user's or root's.
QStringList skillSourceCandidates(const QString& applicationDirectory);
// The first candidate that holds a "SKILL.md", or the missing-file failure.
struct SkillSource {
  std::optional<QString> folder;
  QString error;
};
SkillSource skillSourceURL(const QStringList& candidates);

// Writes the skill archive (the folder "orvane" with everything in it) to
// `destination`, replacing a file there. Returns the failure's description.
std::optional<QString> createSkillArchive(const QString& destination, const QStringList& candidates);

// The integration guide, when the app ships it.
std::optional<QString> installGuidePath(const QString& resourceFolder);

// The screen's part of an export: where to save (nothing: cancelled) and how to
// show a warning. The settings pane gives the desktop's file dialog and alerts.
struct SaveRequest {
  QString title;             // of the dialog
  QString proposedFileName;  // "Orvane-Connector.mcpb"
  QString startFolder;       // the Downloads folder; empty: the dialog's own
  QString nameFilter;        // "MCP Bundle (*.mcpb)"
  QString defaultSuffix;     // "mcpb"
};
struct ExportPresenter {
  std::function<std::optional<QString>(const SaveRequest& request)> chooseSaveLocation;
  std::function<void(const QString& message, const QString& informativeText)> showWarning;
};

// Asks for a place, writes there, and shows a warning when that failed. A
// cancelled dialog writes nothing and shows nothing; success shows nothing.
void exportMCPB(const ExportPresenter& presenter, const std::function<std::optional<QString>(const QString&)>& write);
void exportSkillZip(const ExportPresenter& presenter,
                    const std::function<std::optional<QString>(const QString&)>& write);
SaveRequest mcpbSaveRequest();
// Puts `path` on the clipboard as it is and shows "Copied" for 1.5 s.
void copyCLIPath(SettingsContent& content, const QString& path, std::function<void()> changed);
SaveRequest skillSaveRequest();

}  // namespace AIIntegrationSupport

}  // namespace settings
