/*
 * Builds the example rows in a fixed order: the configuration window, the applications in table
 * order, the terminal, then the folders. Each application entry lists candidate ids, which
 * locateFirst turns into a path through the caller's locator; an entry without a match gives no
 * row. The overload that takes a workspace only supplies installedApplicationPath as the locator,
 * so both overloads produce rows in the same way.
 */
#include "store/StarterKeyBindings.h"

#include "model/KeyCodes.h"
#include "platform/Workspace.h"

namespace {

// macOS virtual key codes of the ANSI letter keys used below.
enum Key { A = 0, S = 1, D = 2, F = 3, C = 8, B = 11, R = 15, T = 17, N = 45, M = 46, L = 37 };

// Sets the fields that the starter rows have in common, so a row differs only in keys, action and
// description. The row id is created on each call: building the set twice gives rows that do not
// share ids.
FlatKeysAndActionRow starterRow(std::vector<int> keys, Action::Kind kind, const QString& description) {
  FlatKeysAndActionRow row;
  row.id = QUuid::createUuid();
  row.enabled = true;
  row.applicationScope = ApplicationScope::allBut();
  row.keys = std::move(keys);
  row.action = Action(std::move(kind), description);
  row.holdContinuationIndexAfterAction = std::nullopt;
  row.leaderKey = LeaderKey::hold(KeyCodes::space, true);
  return row;
}

// The order of the ids is the order of preference, and the search stops at the first hit. For the
// Chrome entry, when "google-chrome" is not found but "com.google.Chrome" is, the path of the
// second is returned.
std::optional<QString> locateFirst(const StarterKeyBindings::ApplicationEntry& entry,
                                   const StarterKeyBindings::ApplicationLocator& locate) {
  for (const QString& id : entry.bundleIdentifiers) {
    if (std::optional<QString> path = locate(id)) return path;
  }
  return std::nullopt;
}

FlatKeysAndActionRow applicationRow(const StarterKeyBindings::ApplicationEntry& entry, const QString& path) {
  return starterRow(entry.keys, Action::Kind::OpenApp{path, entry.hideAppIfRunning, std::nullopt, std::nullopt},
                    entry.description);
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The order of the entries is also the order of the rows.
const std::vector<StarterKeyBindings::ApplicationEntry>& StarterKeyBindings::applicationTable() {
  // Desktop-file ids of the common packagings (distribution, Flatpak, Snap).
  static const std::vector<ApplicationEntry> table = {
      {{B}, {"google-chrome", "com.google.Chrome"}, "Starter: Open Chrome", false},
      {{C}, {"code", "com.visualstudio.code", "code_code"}, "Starter: Open Visual Studio Code", false},
      {{D}, {"org.gnome.Dictionary"}, "Starter: Open Dictionary", false},
      {{L}, {"org.gnome.Calendar", "org.kde.merkuro.calendar"}, "Starter: Open Calendar", false},
      {{M}, {"org.gnome.Geary", "thunderbird", "org.mozilla.Thunderbird", "org.kde.kmail2"}, "Starter: Open Mail", false},
      {{N}, {"org.gnome.Notes"}, "Starter: Open Notes", false},
      {{S}, {"firefox", "firefox-esr", "org.mozilla.firefox"}, "Starter: Open Firefox", false},
  };
  return table;
}

const StarterKeyBindings::ApplicationEntry& StarterKeyBindings::terminalEntry() {
  // At most one terminal row: the first terminal found, hidden again when it is frontmost.
  static const ApplicationEntry entry = {
      {T},
      {"org.gnome.Terminal", "org.gnome.Console", "org.kde.konsole", "xfce4-terminal", "kitty", "Alacritty",
       "org.wezfurlong.wezterm", "xterm"},
      "Starter: Open Terminal",
      true};
  return entry;
}

std::vector<FlatKeysAndActionRow> StarterKeyBindings::starterFlatRows(const ApplicationLocator& locate) {
  std::vector<FlatKeysAndActionRow> rows;
  // Needs no lookup, so this row exists even when no application is found.
  rows.push_back(starterRow({A}, Action::Kind::ToggleConfigurationWindow{}, QStringLiteral("Starter: Show Key Bindings")));
  for (const ApplicationEntry& entry : applicationTable()) {
    if (const auto path = locateFirst(entry, locate)) rows.push_back(applicationRow(entry, *path));
  }
  // With both Konsole and kitty installed, Konsole gets the row because its id stands earlier in
  // the entry.
  if (const auto path = locateFirst(terminalEntry(), locate)) rows.push_back(applicationRow(terminalEntry(), *path));
  // Folders are stored with their tilde, as the user would write them.
  rows.push_back(starterRow({F, C}, Action::Kind::OpenFolder{QStringLiteral("~/Documents"), std::nullopt},
                            QStringLiteral("Starter: Open Documents")));
  // C and D are also used alone by application rows. Here they follow F, which no application row
  // uses, so the key lists stay distinct; keep F free when adding an entry.
  rows.push_back(starterRow({F, D}, Action::Kind::OpenFolder{QStringLiteral("~/Downloads"), std::nullopt},
                            QStringLiteral("Starter: Open Downloads")));
  rows.push_back(starterRow({F, R}, Action::Kind::OpenFolder{QStringLiteral("~/.local/share"), std::nullopt},
                            QStringLiteral("Starter: Open Application Data")));
  // With no application found this is 4 rows; with all seven table entries and a terminal found it
  // is 12.
  return rows;
}

std::vector<FlatKeysAndActionRow> StarterKeyBindings::starterFlatRows(const platform::Workspace* workspace) {
  // The lambda holds the bare pointer, but it is called only before this function returns, so
  // `workspace` has to live no longer than the call. When it is null each lookup finds nothing and
  // the 4 fixed rows remain.
  return starterFlatRows([workspace](const QString& id) { return installedApplicationPath(workspace, id); });
}

std::optional<QString> StarterKeyBindings::installedApplicationPath(const platform::Workspace* workspace,
                                                                    const QString& bundleIdentifier) {
  if (!workspace) return std::nullopt;
  const std::optional<QString> path = workspace->pathForBundleIdentifier(bundleIdentifier);
  // A known id is not enough: the path must be non-empty and the application must exist there.
  // Otherwise locateFirst goes on to the next candidate.
  if (!path || path->isEmpty() || !workspace->applicationExists(*path)) return std::nullopt;
  return path;
}
