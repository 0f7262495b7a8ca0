// Renders the whole key-bindings window, light and dark: the list and the
// outline with a selection, the keyboard on it, and the inspector pane, the new-binding panel,
// the empty list, a filter without results, the banners with the shortcut
// bar and hint badges, and Find by Shortcut.
// Usage: screenshots_key_bindings_window <output folder>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>

#include "SampleRows.h"
#include "ScreenshotKit.h"
#include "editor/list/KeyBindingTreeView.h"
#include "editor/list/CustomizableKeyBindingsTable.h"
#include "editor/window/KeyBindingsWorkspaceView.h"
#include "editor/window/WindowPanelOverlayView.h"
#include "editor_window_view/KeyBindingsWindowHarness.h"

using namespace editor;
using window_view_test::KeyBindingsWindowHarness;

namespace {

// Each scene opens the key-bindings window in a harness of its own, adjusts preferences, selection
// or view state through the window's state object, and passes the window to the Shooter, which
// shows it off screen, refreshes, grabs and hides it. The file menu scene is the exception and
// grabs the menu itself. Scenes share only the Shooter, so their order in main does not matter,
// but its appearance must be set before they run. Rows are chosen by index into sampleRows.
constexpr int kA = 0, kS = 1, kD = 2, kF = 3, kB = 11, kT = 17, kO = 31, kK = 40, kM = 46, kW = 13, kSpace = 49;

using screenshots::row;

// Scenes use positions 1 (O, F), 2 (O, T) and 3 (the scoped O, D), so add new samples at the end.
// Rows 3 and 4 share their keys, row 5 is disabled, and row 6 (M) is the start of row 7 (M, S).
std::vector<FlatKeysAndActionRow> sampleRows() {
  const QString firefox = "/usr/share/applications/firefox.desktop";
  const QString terminal = "/usr/share/applications/org.gnome.Terminal.desktop";
  const QString code = "/usr/share/applications/code.desktop";
  std::vector<FlatKeysAndActionRow> rows;
  // The leader equals the default of row, but has to be written out because the description comes
  // after it in the parameter list.
  rows.push_back(row({kA}, Action::Kind::ToggleConfigurationWindow{}, LeaderKey::hold(kSpace, true),
                     QString("Starter: show or hide this window")));
  rows.push_back(row({kO, kF}, Action::Kind::OpenApp{firefox, false, std::nullopt, std::nullopt}));
  rows.push_back(row({kO, kT}, Action::Kind::OpenApp{terminal, true, QString("--tab"), true}));
  auto docs = row({kO, kD}, Action::Kind::OpenURL{"https://docs.example.org", std::nullopt, std::nullopt, std::nullopt});
  docs.applicationScope = ApplicationScope::only({firefox, code, terminal});
  rows.push_back(docs);
  rows.push_back(row({kO, kD}, Action::Kind::RunShellCommand{"make docs"}, LeaderKey::hold(kSpace, true),
                     QString("Build the documentation")));
  auto old = row({kW, kS}, Action::Kind::Sleep{});
  old.enabled = false;
  rows.push_back(old);
  auto branch = row({kM}, Action::Kind::RunShellCommand{"pactl set-sink-mute @DEFAULT_SINK@ toggle"});
  branch.holdContinuationIndexAfterAction = -1;
  rows.push_back(branch);
  auto longer = row({kM, kS}, Action::Kind::RunShellCommand{"pactl set-sink-volume @DEFAULT_SINK@ -5%"});
  longer.applicationScope = ApplicationScope::allBut({code});
  rows.push_back(longer);
  // The last two rows start from a tap of the Option modifier instead of holding Space, so the
  // samples cover two leaders.
  rows.push_back(
      row({kK}, Action::Kind::SwitchWindow{}, LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option))));
  rows.push_back(row({kB}, Action::Kind::OpenFolder{"/home/user/Downloads", std::nullopt},
                     LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option))));
  return rows;
}

// The window as the app composes it: the real inspector and new-binding
// panel, and the File menu that quits the app.
void withPanes(KeyBindingsWindow::Dependencies& d) {
  d.inspector = KeyBindingInspectorViewDependencies{};
  // Does nothing when called, so the program keeps running whatever invokes it.
  d.quit = [] {};
}

struct Shooter {
  QDir folder;
  QString appearance;

  // `listFocused`: the window active with the keyboard in the list, which
  // frames the row it is on.
  void shoot(const QString& name, KeyBindingsWindow& window, bool listFocused = false) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1040, 660);
    window.show();
    KeyBindingsWindowHarness::settle();
    window.refreshNow();
    window.workspace()->outline()->layoutNow();
    if (listFocused) {
      // Activation comes first, because a widget only receives the keyboard focus while its window
      // is the active one. The outline scene goes through listView() as well.
      QApplication::setActiveWindow(&window);
      window.workspace()->listView()->setFocus();
    }
    KeyBindingsWindowHarness::settle();
    window.grab().save(folder.filePath("window-" + name + "-" + appearance + ".png"));
    window.hide();
  }
};

void list(Shooter& shooter) {
  KeyBindingsWindowHarness h;
  // Kept in a variable so that the id selected below comes from the very rows the window was
  // opened with.
  const auto rows = sampleRows();
  auto& w = h.open(rows, withPanes);
  // Written after the window is opened, which is early enough because shoot refreshes before the
  // grab. The empty and banner scenes leave this flag alone.
  h.preferences.userDefaults().setBool(QStringLiteral("StarterKeyBindingsBannerDismissed"), true);
  w.state().selection().setSelectedRowIDs({rows[1].id});
  shooter.shoot("list", w, true);
}

// The File menu open: the way to quit where there is no tray.
void fileMenu(Shooter& shooter) {
  KeyBindingsWindowHarness h;
  auto& w = h.open(sampleRows(), withPanes);
  h.preferences.userDefaults().setBool(QStringLiteral("StarterKeyBindingsBannerDismissed"), true);
  // Relies on File being the first entry of the menu bar.
  QMenu* file = w.menuBar()->actions().value(0)->menu();
  // The menu is a window of its own, so it needs this attribute separately from the main window.
  file->setAttribute(Qt::WA_DontShowOnScreen);
  // popup returns at once, whereas exec would wait for a choice that never comes.
  file->popup(QPoint(0, 0));
  KeyBindingsWindowHarness::settle();
  file->grab().save(shooter.folder.filePath("window-file-menu-" + shooter.appearance + ".png"));
  file->hide();
}

void outline(Shooter& shooter) {
  KeyBindingsWindowHarness h;
  const auto rows = sampleRows();
  auto& w = h.open(rows, withPanes);
  h.preferences.userDefaults().setBool(QStringLiteral("StarterKeyBindingsBannerDismissed"), true);
  // Switches the same window from the list to the outline; row 2, the O, T binding, is then
  // selected by id just as in the list.
  w.state().preferences().setKeyBindingsViewMode(KeyBindingsViewMode::tree);
  w.state().selection().setSelectedRowIDs({rows[2].id});
  shooter.shoot("outline", w, true);
}

void newBinding(Shooter& shooter) {
  KeyBindingsWindowHarness h;
  auto& w = h.open(sampleRows(), withPanes);
  h.preferences.userDefaults().setBool(QStringLiteral("StarterKeyBindingsBannerDismissed"), true);
  w.state().newBindingPanel().open();
  // The refresh comes between opening the panel and laying it out, so that the layout works on the
  // panel's current contents.
  w.refreshNow();
  w.newKeyBindingPanel()->layoutNow();
  shooter.shoot("new-binding", w);
}

void empty(Shooter& shooter) {
  KeyBindingsWindowHarness h;
  // The type is spelled out because open is also called with an AppConfiguration, and bare braces
  // would not say which is meant.
  auto& w = h.open(std::vector<FlatKeysAndActionRow>{}, withPanes);
  shooter.shoot("empty", w);
}

void noResults(Shooter& shooter) {
  KeyBindingsWindowHarness h;
  auto& w = h.open(sampleRows(), withPanes);
  h.preferences.userDefaults().setBool(QStringLiteral("StarterKeyBindingsBannerDismissed"), true);
  w.state().view().setSearchVisible(true);
  // No sample has this word in its description, path, address or command. A new sample containing
  // it would turn this into a picture with results.
  w.state().view().setSearchText(QStringLiteral("calendar"));
  shooter.shoot("no-results", w);
}

void bannersAndHints(Shooter& shooter) {
  KeyBindingsWindowHarness h;
  // A whole configuration is built here because the disabled applications are not part of the
  // rows. Five are listed, of which Firefox, Terminal and Code also occur in the sample bindings.
  AppConfiguration configuration;
  configuration.setBindings(sampleRows());
  configuration.disabledApplications = {"/usr/share/applications/firefox.desktop",
                                        "/usr/share/applications/org.gnome.Terminal.desktop",
                                        "/usr/share/applications/code.desktop",
                                        "/usr/share/applications/gimp.desktop",
                                        "/usr/share/applications/libreoffice-writer.desktop"};
  auto& w = h.open(configuration, withPanes);
  // Turning bindings off globally adds to the disabled applications above, and the starter flag is
  // not set here, so several banners have a reason to show at once.
  w.state().preferences().setGlobalEnabled(false);
  w.state().preferences().setKeyBindingsViewMode(KeyBindingsViewMode::tree);
  w.state().view().setShowsKeyboardShortcutHints(true);
  shooter.shoot("banners-hints", w);
}

void findByShortcut(Shooter& shooter) {
  KeyBindingsWindowHarness h;
  auto& w = h.open(sampleRows(), withPanes);
  h.preferences.userDefaults().setBool(QStringLiteral("StarterKeyBindingsBannerDismissed"), true);
  w.state().view().setShortcutLocatorPresented(true);
  shooter.shoot("find-by-shortcut", w);
}

// One application scope chosen in the debug app-scope mode: the strip above
// the scoped list, and the other bindings active there.
void appScope(Shooter& shooter) {
  KeyBindingsWindowHarness h;
  const auto rows = sampleRows();
  auto& w = h.open(rows, withPanes);
  h.preferences.userDefaults().setBool(QStringLiteral("StarterKeyBindingsBannerDismissed"), true);
  w.state().preferences().setShowsDebugAppScopeEditingMode(true);
  w.state().selection().setSelectedRowIDs({rows[3].id});
  // The scope is taken from the selected row itself, so the two agree: row 3 applies only in
  // Firefox, Code and Terminal. Row 7, which applies everywhere but in Code, is scoped
  // differently.
  w.state().appScope().setAppScopeContext(KeyBindingAppScopeContext::scoped(rows[3].applicationScope));
  shooter.shoot("app-scope", w);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  screenshots::useFusionLook();
  Shooter shooter{screenshots::outputFolder(argc, argv), {}};
  screenshots::forEachAppearance([&](const QString& appearance) {
    // Every scene below reads this for its file name, so "list" becomes window-list-light.png in
    // the first pass and window-list-dark.png in the second.
    shooter.appearance = appearance;
    list(shooter);
    fileMenu(shooter);
    outline(shooter);
    newBinding(shooter);
    empty(shooter);
    noResults(shooter);
    bannersAndHints(shooter);
    findByShortcut(shooter);
    appScope(shooter);
  });
  return 0;
}
