/*
 * Produces the two export archives and works out the paths that the AI-integration pane offers,
 * with no widget code of its own. An export runs in a fixed order: a save request is built, the
 * presenter picks the destination, the caller's writer creates the archive, and an error text it
 * returns goes to the presenter's warning. Installed files are located from the folder of the
 * running program, not from a fixed prefix. The archive writers report failure as an optional
 * string, where an empty optional means success.
 */
#include "settings/AIIntegrationSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

#include "common/JSONWriter.h"
#include "common/RegularFile.h"
#include "common/Version.h"
#include "settings/SettingsContent.h"
#include "settings/SettingsTranslation.h"
#include "settings/ZipArchive.h"

namespace settings {

namespace AIIntegrationSupport {

namespace {

const QString kSchemaURL = QStringLiteral(
    "https://raw.githubusercontent.com/modelcontextprotocol/mcpb/main/schemas/mcpb-manifest-v0.3.schema.json");

// Qt lists the locations by priority, so the first is the preferred one. An empty result leaves
// the choice of start folder to the dialog.
QString downloadsFolder() {
  const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
  return folders.isEmpty() ? QString() : folders.first();
}

// The common path of both exports. A presenter without a chooser, a cancelled dialog and an empty
// path all return before `write` is called, so nothing is created. An error is shown only when the
// presenter has a showWarning function.
void runExport(const ExportPresenter& presenter, const SaveRequest& request, const QString& failureMessage,
               const std::function<std::optional<QString>(const QString&)>& write) {
  if (!presenter.chooseSaveLocation) return;
  const std::optional<QString> destination = presenter.chooseSaveLocation(request);
  if (!destination || destination->isEmpty()) return;
  if (const std::optional<QString> error = write(*destination); error && presenter.showWarning) {
    presenter.showWarning(failureMessage, *error);
  }
}
}  // namespace

// Only joins the names; whether the tool exists there is not checked.
QString cliPath(const QString& applicationDirectory) {
  return QDir(applicationDirectory).filePath(QStringLiteral("orvane-cli"));
}

QString cliPath() { return cliPath(QCoreApplication::applicationDirPath()); }

QString resourceDirectory(const QString& applicationDirectory) {
  // cleanPath folds the ".." as text, without looking at the disk: "/opt/app/bin" becomes
  // "/opt/app/bin/../share/orvane" and then "/opt/app/share/orvane".
  return QDir::cleanPath(applicationDirectory + QStringLiteral("/../share/orvane"));
}

QString resourceDirectory() { return resourceDirectory(QCoreApplication::applicationDirPath()); }

QString semver(const QString& version) {
  // Empty parts are skipped because splitting "" would otherwise give one empty part, and the
  // result would be ".0.0" instead of "1.0.0".
  const qsizetype parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts).size();
  if (parts == 0) return QStringLiteral("1.0.0");
  if (parts == 1) return version + QStringLiteral(".0.0");
  if (parts == 2) return version + QStringLiteral(".0");
  return version;
}

const std::vector<MCPBTool>& mcpbTools() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference. The manifest lists the tools in this order.
  static const std::vector<MCPBTool> tools{
      {"get_docs", "Return Orvane CLI and MCP automation guidance."},
      {"list_key_bindings", "List Orvane key bindings."},
      {"add_key_binding", "Add an Orvane key binding with a released, user-visible action."},
      {"update_key_binding", "Update an existing Orvane key binding by id."},
      {"set_key_binding_enabled", "Enable or disable an Orvane key binding by id."},
      {"delete_key_binding", "Delete an Orvane key binding by id."},
      {"find_conflicts", "Find shortcut conflicts before writing key bindings."},
      {"export_key_bindings", "Export Orvane key bindings to a .ovbindings file."},
      {"import_key_bindings",
       "Import Orvane key bindings from a key bindings package, backup, config, or raw JSON file."},
      {"create_backup", "Export a full Orvane backup to a .ovbackup file."},
      {"restore_backup", "Restore a full Orvane backup."},
  };
  return tools;
}

QJsonObject mcpbManifest(const std::optional<QString>& version, const QString& entryPoint) {
  QJsonArray tools;
  for (const MCPBTool& tool : mcpbTools()) {
    tools.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(tool.name)},
                             {QStringLiteral("description"), QString::fromUtf8(tool.description)}});
  }
  // The entry point is used twice: as the server's entry and as the command a client starts, with
  // "mcp" as its only argument.
  const QJsonObject server{
      {QStringLiteral("type"), QStringLiteral("binary")},
      {QStringLiteral("entry_point"), entryPoint},
      {QStringLiteral("mcp_config"), QJsonObject{{QStringLiteral("command"), entryPoint},
                                                 {QStringLiteral("args"), QJsonArray{QStringLiteral("mcp")}}}},
  };
  return QJsonObject{
      {QStringLiteral("$schema"), kSchemaURL},
      {QStringLiteral("author"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Orvane")}}},
      {QStringLiteral("description"),
       QStringLiteral("Manage Orvane key bindings through the local bundled command-line tool.")},
      {QStringLiteral("display_name"), QStringLiteral("Orvane")},
      {QStringLiteral("manifest_version"), QStringLiteral("0.3")},
      {QStringLiteral("name"), QStringLiteral("orvane")},
      {QStringLiteral("server"), server},
      {QStringLiteral("tools"), tools},
      {QStringLiteral("version"), semver(version.value_or(QStringLiteral("1.0.0")))},
  };
}

QByteArray mcpbManifestData(const std::optional<QString>& version, const QString& entryPoint) {
  return common::writeJSON(mcpbManifest(version, entryPoint), common::JSONWriteOptions{true, true});
}

std::optional<QString> createMCPBArchive(const QString& destination, const std::optional<QString>& version,
                                         const QString& entryPoint) {
  // The bundle holds the manifest alone. The tool itself is not packed but named by its path, so a
  // bundle made with cliPath() works only while the tool stays where it is on this machine.
  return writeZipArchive(
      destination,
      {ZipEntry{QStringLiteral("manifest.json"), mcpbManifestData(version, entryPoint), {}}});
}

std::optional<QString> createMCPBArchive(const QString& destination) {
  return createMCPBArchive(destination, QStringLiteral(ORVANE_VERSION), cliPath());
}

namespace {
// Whether `path` belongs to this user or to root, never to another user.
bool ownedByUserOrRoot(const QString& path) {
  struct stat st {};
  // lstat examines a symbolic link itself and not its target, so another user's link to a file of
  // root's is still refused. A path that can't be examined counts as not owned.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// Whether `root` is a checkout of this project: its CMakeLists.txt declares
// the project, and neither belongs to another user.
bool isProjectTree(const QString& root) {
  const QString listFile = QDir(root).filePath(QStringLiteral("CMakeLists.txt"));
  // Ownership of both the folder and the list file is tested before anything is read. A missing
  // CMakeLists.txt already fails here, since lstat can't find it.
  if (!ownedByUserOrRoot(root) || !ownedByUserOrRoot(listFile)) return false;
  const common::RegularFileContents contents = common::readRegularFile(listFile, 1024 * 1024);
  if (!contents.bytes) return false;
  // The declaration must start a line, apart from white space, so "# project(Orvane)" does not
  // count. The name must be followed by white space or ")": "project(Orvane VERSION 2)" matches,
  // "project(OrvaneTools)" does not.
  static const QRegularExpression declaration(QStringLiteral("^\\s*project\\(\\s*Orvane[\\s)]"),
                                              QRegularExpression::MultilineOption);
  return declaration.match(QString::fromUtf8(*contents.bytes)).hasMatch();
}
}  // namespace

QStringList skillSourceCandidates(const QString& applicationDirectory) {
  // This candidate is added without looking at the disk; skillSourceURL does the checking.
  QStringList candidates{QDir(resourceDirectory(applicationDirectory)).filePath(QStringLiteral("orvane"))};
  // cleanPath drops a trailing slash, which would otherwise use up one of the three steps. From
  // "/src/orvane/build/debug/bin" the steps give "/src/orvane/build/debug", "/src/orvane/build"
  // and "/src/orvane".
  QString above = QDir::cleanPath(applicationDirectory);
  for (int i = 0; i < 3; ++i) above = QFileInfo(above).path();
  // Three folders up may be anyone's (~/.local/bin -> /home): only the
  // project's own checkout is taken.
  if (isProjectTree(above)) candidates << QDir(above).filePath(QStringLiteral("integrations/skills/orvane"));
  return candidates;
}

// The order of the list decides: the first folder with a SKILL.md wins, even when a later one has
// it too. Callers test `folder` first, as `error` is filled only when no folder was found, which
// includes an empty list.
SkillSource skillSourceURL(const QStringList& candidates) {
  for (const QString& folder : candidates) {
    if (QFileInfo(QDir(folder).filePath(QStringLiteral("SKILL.md"))).isFile()) return {folder, {}};
  }
  return {std::nullopt, tr("The skill folder \u201corvane\u201d is missing from this installation of Orvane.")};
}

std::optional<QString> createSkillArchive(const QString& destination, const QStringList& candidates) {
  const SkillSource source = skillSourceURL(candidates);
  if (!source.folder) return source.error;
  // The prefix puts the contents under "orvane/" in the archive, whichever candidate they came
  // from.
  const std::vector<ZipEntry> entries =
      folderEntries(*source.folder, QStringLiteral("orvane/"));
  // The folder was just seen to hold a SKILL.md, so an empty list means that reading failed.
  // Returning here keeps an empty archive from replacing the file at the destination.
  if (entries.empty()) return tr("The skill folder \u201corvane\u201d could not be read.");
  return writeZipArchive(destination, entries);
}

std::optional<QString> installGuidePath(const QString& resourceFolder) {
  const QString path = QDir(resourceFolder).filePath(QStringLiteral("OrvaneSkillInstallGuide.html"));
  // A folder of that name does not count as the guide, and the caller tells the user that it is
  // missing.
  if (!QFileInfo(path).isFile()) return std::nullopt;
  return path;
}

SaveRequest mcpbSaveRequest() {
  // The values are matched to SaveRequest by position. All five fields are strings, so two swapped
  // values would still compile.
  return {tr("Export Connector"), QStringLiteral("Orvane-Connector.mcpb"), downloadsFolder(), tr("MCP Bundle (*.mcpb)"),
          QStringLiteral("mcpb")};
}

SaveRequest skillSaveRequest() {
  return {tr("Export Skill"), QStringLiteral("Orvane-Skill.zip"), downloadsFolder(), tr("Zip Archive (*.zip)"),
          QStringLiteral("zip")};
}

void exportMCPB(const ExportPresenter& presenter, const std::function<std::optional<QString>(const QString&)>& write) {
  runExport(presenter, mcpbSaveRequest(), tr("Unable to export Orvane Connector."), write);
}

void exportSkillZip(const ExportPresenter& presenter,
                    const std::function<std::optional<QString>(const QString&)>& write) {
  runExport(presenter, skillSaveRequest(), tr("Unable to export Orvane Skill."), write);
}

// `changed` can run after this function has returned, so it must not refer to anything that ends
// with the caller.
void copyCLIPath(SettingsContent& content, const QString& path, std::function<void()> changed) {
  content.copyText(path);
  content.flashCopied(content.didCopyCLIPath, std::move(changed));
}

}  // namespace AIIntegrationSupport

}  // namespace settings
