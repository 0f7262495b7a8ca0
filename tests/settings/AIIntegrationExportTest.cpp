// The AI-integration exports: the MCP bundle's manifest (version padding, key
// order, escaping, the tools the command-line tool serves), the archives as an
// independent reader (unzip) lists them, the skill folder's places, and the
// export flow's cancel and failure paths, which leave nothing behind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>

#include "cli/MCPCatalogue.h"
#include "settings/AIIntegrationSupport.h"
#include "support/BuildPaths.h"
#include "support/FullDisk.h"

using namespace settings;

namespace {

namespace ai = AIIntegrationSupport;

// What `unzip` makes of an archive: its entry names, and one entry's bytes.
QStringList archiveListing(const QString& archive) {
  // The -Z1 switch prints bare entry names, one to a line, so the output splits straight into a
  // list. The checks are EXPECT because a fatal ASSERT needs a void function; after a failure the
  // caller still gets whatever unzip printed.
  QProcess unzip;
  unzip.start("unzip", {"-Z1", archive});
  EXPECT_TRUE(unzip.waitForFinished(30000)) << "unzip (Debian package unzip) is needed";
  EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
  return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}
// With -p, unzip writes the entry's bytes to standard output with no heading, so a caller can
// compare them byte for byte with what was to be archived.
QByteArray archiveEntry(const QString& archive, const QString& name) {
  QProcess unzip;
  unzip.start("unzip", {"-p", archive, name});
  EXPECT_TRUE(unzip.waitForFinished(30000));
  EXPECT_EQ(unzip.exitCode(), 0);
  return unzip.readAllStandardOutput();
}
// Makes the missing parent folders and replaces a file already there. The ASSERT leaves this
// helper alone, so a calling test runs on after a failed open, with the failure recorded. The
// bytes are flushed when the file object closes at the end.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}
// A file that can't be opened reads as empty, the same as an empty file. Callers therefore compare
// with content that isn't empty, so that a lost file fails the check.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// Hidden entries are listed too, since a temporary file may have a name that begins with a dot.
// Sorting by name gives a fixed order to compare with.
QStringList folderContents(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Short versions are filled up with ".0": "3" lacks two parts and becomes "3.0.0", while four
// parts stay as they are. Text with no part in it, such as "..", gives "1.0.0". In "2..1" the two
// parts that aren't empty count, so one ".0" is added and the double dot stays.
TEST(MCPBManifest, VersionIsPaddedToThreeParts) {
  const std::vector<std::pair<QString, QString>> cases{
      {"2.1", "2.1.0"}, {"3", "3.0.0"},  {"1.4.2", "1.4.2"}, {"1.2.3.4", "1.2.3.4"},
      {"", "1.0.0"},    {"..", "1.0.0"}, {"2..1", "2..1.0"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ai::semver(in), out) << in.toStdString();
  // With no version at all the manifest takes the same fallback as an empty one.
  EXPECT_EQ(ai::mcpbManifest(std::nullopt, "/x")["version"].toString(), "1.0.0");
  EXPECT_EQ(ai::mcpbManifest(QString("2.1"), "/x")["version"].toString(), "2.1.0");
}

// Key order and slash escaping exist only in the written bytes and are lost on parsing, so the
// first half searches the text and the second half checks the values in the parsed object.
TEST(MCPBManifest, SortedKeysEscapedSlashesAndTheToolGiven) {
  const QByteArray data = ai::mcpbManifestData(QString("2.1"), "/opt/o/bin/orvane-cli");
  const QString text = QString::fromUtf8(data);
  // Keys sorted in every object: "$schema" first, "version" last.
  EXPECT_TRUE(text.startsWith("{\n  \"$schema\": \"https:\\/\\/")) << text.left(60).toStdString();
  EXPECT_TRUE(text.trimmed().endsWith("\"version\": \"2.1.0\"\n}")) << text.right(40).toStdString();
  // These two pairs lie in nested objects, the server's start command and a tool's entry, which
  // shows that sorting isn't limited to the top level.
  EXPECT_LT(text.indexOf("\"args\""), text.indexOf("\"command\""));
  EXPECT_LT(text.indexOf("\"description\": \"Return Orvane CLI"), text.indexOf("\"name\": \"get_docs\""));
  // The pattern finds a slash whose preceding character isn't a backslash. It needs some character
  // before the slash, which holds here because the text begins with a brace.
  EXPECT_FALSE(text.contains(QRegularExpression("[^\\\\]/"))) << "every / is written \\/";

  // Parsing turns \/ back into /, so the paths below are written plainly. QJsonObject returns its
  // keys sorted whatever the text had, so the key check here is about which keys exist, not their
  // order.
  const QJsonObject manifest = QJsonDocument::fromJson(data).object();
  EXPECT_EQ(manifest.keys(), (QStringList{"$schema", "author", "description", "display_name", "manifest_version",
                                          "name", "server", "tools", "version"}));
  EXPECT_EQ(manifest["manifest_version"].toString(), "0.3");
  EXPECT_TRUE(manifest["$schema"].toString().endsWith("/mcpb-manifest-v0.3.schema.json"));
  EXPECT_EQ(manifest["name"].toString(), "orvane");
  const QJsonObject server = manifest["server"].toObject();
  EXPECT_EQ(server["type"].toString(), "binary");
  // The path passed in has to appear twice, as the entry point and as the command to start; "mcp"
  // is the single argument that goes with it.
  EXPECT_EQ(server["entry_point"].toString(), "/opt/o/bin/orvane-cli");
  EXPECT_EQ(server["mcp_config"].toObject(),
            (QJsonObject{{"command", "/opt/o/bin/orvane-cli"}, {"args", QJsonArray{"mcp"}}}));
}

// The manifest's tool list is compared with the list the command-line tool itself serves, names
// and order both, so adding or moving a tool on one side alone fails here.
TEST(MCPBManifest, ListsTheToolsTheServerServesInItsOrder) {
  QStringList served;
  for (const QJsonValue& tool : cli::mcpTools()) served << tool["name"].toString();
  QStringList listed;
  for (const QJsonValue& tool : ai::mcpbManifest(std::nullopt, "/x")["tools"].toArray()) {
    listed << tool["name"].toString();
    EXPECT_EQ(tool.toObject().keys(), (QStringList{"description", "name"}));
    EXPECT_FALSE(tool["description"].toString().isEmpty());
  }
  // The fixed count catches a tool that disappears from both lists at once, which the comparison
  // below would accept. It has to be changed together with the catalogue.
  EXPECT_EQ(listed.size(), 11);
  EXPECT_EQ(listed, served);
}

// Each test gets a fresh temporary folder. Exports go to its subfolder "out" and sources are
// written elsewhere in it, so a listing of "out" shows just what an export made or left.
class ArchiveTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  // Members are initialised in the order they are declared, so this has to stay below the folder
  // whose path it uses.
  QString out = folder.filePath("out");
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(out)); }
};

TEST_F(ArchiveTest, BundleHoldsOnlyTheManifestAndReplacesAnExistingFile) {
  const QString bundle = out + "/Orvane-Connector.mcpb";
  // The old content isn't a zip archive, so an export that opened the file to add to it, rather
  // than replacing it, wouldn't pass.
  writeFile(bundle, "not a zip archive at all");
  ASSERT_EQ(ai::createMCPBArchive(bundle, QString("1.4"), "/opt/o/bin/orvane-cli"), std::nullopt);
  EXPECT_EQ(archiveListing(bundle), QStringList{"manifest.json"});
  // The expected bytes come from the same function with the same arguments, so the archive must
  // hold the manifest unaltered.
  EXPECT_EQ(archiveEntry(bundle, "manifest.json"), ai::mcpbManifestData(QString("1.4"), "/opt/o/bin/orvane-cli"));
  EXPECT_EQ(folderContents(out), QStringList{"Orvane-Connector.mcpb"}) << "a temporary file was left";

  ASSERT_EQ(ai::createMCPBArchive(bundle), std::nullopt);  // this app's version and tool, over the last one
  const QJsonObject manifest = QJsonDocument::fromJson(archiveEntry(bundle, "manifest.json")).object();
  // The tool beside the running program, which exists: not a path of some other install.
  EXPECT_EQ(manifest["server"]["entry_point"].toString(), QCoreApplication::applicationDirPath() + "/orvane-cli");
  EXPECT_TRUE(QFileInfo(manifest["server"]["entry_point"].toString()).isExecutable());
  EXPECT_EQ(folderContents(out), QStringList{"Orvane-Connector.mcpb"});
}

// Three ways to fail are tried: no parent folder, a folder in the file's place, and a write that
// is cut short. After each of the last two, both the old content and the folder listing are
// checked.
TEST_F(ArchiveTest, AFailedWriteKeepsWhatWasThereAndLeavesNothingBehind) {
  // A folder that does not exist, and a destination that is a folder.
  EXPECT_TRUE(ai::createMCPBArchive(out + "/missing/Orvane-Connector.mcpb").has_value());
  // The inner folder gives the destination some content, so that a failed export which had cleared
  // or replaced it would show in the last listing.
  ASSERT_TRUE(QDir().mkpath(out + "/taken.mcpb/inner"));
  const std::optional<QString> error = ai::createMCPBArchive(out + "/taken.mcpb");
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->isEmpty());
  EXPECT_EQ(folderContents(out), QStringList{"taken.mcpb"});
  EXPECT_EQ(folderContents(out + "/taken.mcpb"), QStringList{"inner"});

  // A disk that fills up part-way through the archive: the earlier one stays whole.
  const QString bundle = out + "/Orvane-Connector.mcpb";
  writeFile(bundle, "an earlier bundle");
  {
    // The earlier bundle is written before this block and read after it, so the limit applies
    // while the archive is being made and not to the test's own files.
    const testsupport::ScopedFileSizeLimit full(64);
    EXPECT_TRUE(ai::createMCPBArchive(bundle, QString("1.4"), "/opt/o/bin/orvane-cli").has_value());
  }
  EXPECT_EQ(readFile(bundle), "an earlier bundle");
  // The folder "taken.mcpb" is still there from the first half of the test; anything beyond these
  // two names would be a leftover of the failed write.
  EXPECT_EQ(folderContents(out), (QStringList{"Orvane-Connector.mcpb", "taken.mcpb"}));
}

TEST_F(ArchiveTest, SkillArchiveHoldsTheFolderOrvaneWithEverythingInIt) {
  // The last part of this path, "orvane", is the name the archive's top folder must have; the
  // folders above it must not appear in the entries.
  const QString skill = folder.filePath("share/orvane/orvane");
  writeFile(skill + "/SKILL.md", "# Skill\n");
  writeFile(skill + "/references/commands.md", "commands\n");
  const QString zip = out + "/Orvane-Skill.zip";
  writeFile(zip, "old");
  ASSERT_EQ(ai::createSkillArchive(zip, {skill}), std::nullopt);
  const QStringList entries = archiveListing(zip);
  // Folders have entries of their own, ending in a slash, and each comes before what it holds. The
  // file in "references" shows that subfolders are followed.
  EXPECT_EQ(entries,
            (QStringList{"orvane/", "orvane/SKILL.md", "orvane/references/", "orvane/references/commands.md"}));
  EXPECT_EQ(archiveEntry(zip, "orvane/SKILL.md"), "# Skill\n");
  EXPECT_EQ(folderContents(out), QStringList{"Orvane-Skill.zip"});
}

// Finding the skill takes two steps: one function lists the places worth looking in, the other
// picks the first of them that holds a SKILL.md. The files are added one at a time so that each
// rule decides one result.
TEST_F(ArchiveTest, SkillFolderIsTheResourceOneElseTheProjectsOwnCheckout) {
  // A program in <root>/build/test/bin: its resources in <root>/build/test/share/orvane.
  const QString bin = folder.filePath("root/build/test/bin");
  const QString shared = folder.filePath("root/build/test/share/orvane/orvane");
  const QString checkout = folder.filePath("root/integrations/skills/orvane");
  writeFile(checkout + "/SKILL.md", "checkout");
  // Three folders up is anyone's folder until it is recognised as the project's tree.
  EXPECT_EQ(ai::skillSourceCandidates(bin), QStringList{shared});
  // A CMakeLists.txt isn't enough by itself: it has to name the project Orvane. The next version
  // of the file has that line second, so the first line alone can't decide.
  writeFile(folder.filePath("root/CMakeLists.txt"), "project(Other VERSION 1.0 LANGUAGES CXX)\n");
  EXPECT_EQ(ai::skillSourceCandidates(bin), QStringList{shared});
  writeFile(folder.filePath("root/CMakeLists.txt"), "cmake_minimum_required(VERSION 3.25)\nproject(Orvane VERSION 1.0.0 LANGUAGES CXX)\n");
  const QStringList candidates = ai::skillSourceCandidates(bin);
  // The resource folder is listed although nothing has been written there yet. Listing doesn't ask
  // whether it exists; that is left to the choice below. Its place at the front makes it win once
  // both folders hold a SKILL.md.
  EXPECT_EQ(candidates, (QStringList{shared, checkout}));
  // A resource folder without SKILL.md is passed over.
  writeFile(shared + "/notes.txt", "x");
  EXPECT_EQ(ai::skillSourceURL(candidates).folder, checkout);
  writeFile(shared + "/SKILL.md", "installed");
  EXPECT_EQ(ai::skillSourceURL(candidates).folder, shared);

  // Another user's tree is not taken for the project's (only root can make one here).
  if (::geteuid() == 0) {
    // The folder and its CMakeLists.txt are given away one at a time and taken back before the
    // next round, so either one with a foreign owner must be enough to drop the checkout.
    for (const QString& path : {folder.filePath("root"), folder.filePath("root/CMakeLists.txt")}) {
      ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
      EXPECT_EQ(ai::skillSourceCandidates(bin), QStringList{shared}) << path.toStdString();
      ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, 0), 0);
    }
  }
}

// The source is looked for before the destination is opened, so a missing skill folder can't cost
// the user an earlier archive.
TEST_F(ArchiveTest, NoSkillFolderFailsBeforeTouchingTheDestination) {
  const QString zip = out + "/Orvane-Skill.zip";
  writeFile(zip, "kept");
  const std::optional<QString> error = ai::createSkillArchive(zip, {folder.filePath("nowhere/orvane")});
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->contains("orvane"));
  EXPECT_EQ(readFile(zip), "kept");
}

// This test reads the real build output instead of made-up files, so it fails when the build stops
// copying the skill or the guide to where the program searches.
TEST(ShippedIntegrationFiles, TheBuildHasTheSkillAndTheGuideWhereTheProgramLooks) {
  const QString bin = testsupport::binaryDir();
  const ai::SkillSource source = ai::skillSourceURL(ai::skillSourceCandidates(bin));
  // Fatal, because the folder is dereferenced on the next line.
  ASSERT_TRUE(source.folder.has_value()) << source.error.toStdString();
  const QByteArray skill = readFile(*source.folder + "/SKILL.md");
  EXPECT_TRUE(skill.startsWith("---\nname: orvane\n"));
  // Written from the tool's own documentation: it names the tool's safe steps and every MCP tool.
  EXPECT_TRUE(skill.contains("--dry-run"));
  for (const QJsonValue& tool : cli::mcpTools()) EXPECT_TRUE(skill.contains(tool["name"].toString().toUtf8()));
  EXPECT_TRUE(ai::installGuidePath(ai::resourceDirectory(bin)).has_value());
  EXPECT_FALSE(ai::installGuidePath(QDir::tempPath() + "/no-orvane-resources").has_value());
}

// The export as the pane runs it, with the dialog and the alert replaced.
struct ExportRun {
  std::optional<QString> answer;  // the dialog's: none = cancelled
  std::vector<ai::SaveRequest> requests;
  QStringList warnings;
  // Filled by the test's own writer function, not by the presenter, so it stays empty when the
  // export stops before writing.
  QStringList written;
  // Both functions keep a pointer to this object, so it has to stay alive and in place for as long
  // as the presenter is used.
  ai::ExportPresenter presenter() {
    return {[this](const ai::SaveRequest& request) {
              requests.push_back(request);
              return answer;
            },
            [this](const QString& message, const QString& text) { warnings << message + " | " + text; }};
  }
};

TEST_F(ArchiveTest, ExportAsksWhereWritesThereAndWarnsOnlyOnFailure) {
  ExportRun cancelled;
  // The answer is left empty, which stands for a cancelled dialog: the export has asked once, and
  // neither the writer nor the warning may run after that.
  ai::exportMCPB(cancelled.presenter(), [&](const QString& path) {
    cancelled.written << path;
    return std::optional<QString>();
  });
  ASSERT_EQ(cancelled.requests.size(), 1u);
  EXPECT_EQ(cancelled.requests[0].proposedFileName, "Orvane-Connector.mcpb");
  EXPECT_EQ(cancelled.requests[0].defaultSuffix, "mcpb");
  EXPECT_TRUE(cancelled.written.isEmpty());
  EXPECT_TRUE(cancelled.warnings.isEmpty());

  ExportRun saved;
  saved.answer = out + "/Orvane-Connector.mcpb";
  ai::exportMCPB(saved.presenter(), [](const QString& path) { return ai::createMCPBArchive(path); });
  EXPECT_TRUE(saved.warnings.isEmpty());
  EXPECT_EQ(archiveListing(*saved.answer), QStringList{"manifest.json"});

  ExportRun failed;
  // The source folder below is complete and the destination's parent is missing, so the failure
  // must come from writing the archive and not from finding the skill.
  failed.answer = out + "/missing/Orvane-Skill.zip";
  const QString skill = folder.filePath("skill/orvane");
  writeFile(skill + "/SKILL.md", "x");
  ai::exportSkillZip(failed.presenter(), [&](const QString& path) { return ai::createSkillArchive(path, {skill}); });
  ASSERT_EQ(failed.requests.size(), 1u);
  EXPECT_EQ(failed.requests[0].proposedFileName, "Orvane-Skill.zip");
  ASSERT_EQ(failed.warnings.size(), 1);
  EXPECT_TRUE(failed.warnings[0].startsWith("Unable to export Orvane Skill. | ")) << failed.warnings[0].toStdString();
  // The text after the bar is the reason for the failure; the longer size shows that it isn't
  // empty.
  EXPECT_GT(failed.warnings[0].size(), QString("Unable to export Orvane Skill. | ").size());
  EXPECT_EQ(folderContents(out), QStringList{"Orvane-Connector.mcpb"});
}

}  // namespace
