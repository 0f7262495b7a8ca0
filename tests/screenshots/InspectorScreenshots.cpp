// Renders the key-binding inspector for each of its contents (nothing
// selected, one binding, one binding with findings, a group node, several
// bindings), the live and the manual shortcut editors and the new-binding
// panel before and after a refused save (one with three quick-tap conflicts),
// light and dark, to PNG files.
// Usage: screenshots_inspector <output folder>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include "ScreenshotKit.h"
#include "editor/window/KeyBindingInspectorView.h"
#include "editor/window/NewKeyBindingPanelView.h"
#include "editor_window/EditorWindowFixture.h"

using namespace editor;
using namespace editor_window_test;

namespace {

// Each scene builds an Editor, which passes sample bindings through a ConfigurationStore into a
// KeyBindingsContentState, puts that state into the wanted condition and hands a newly built view
// to the Shooter to be saved. main runs the three scene functions once per appearance, setting the
// Shooter's appearance first because it ends up in the file names. Scenes share only the Shooter;
// an Editor and its temporary folder last for one block. Bindings are picked by their position in
// sampleRows, so a row inserted before others changes what the pictures show.
constexpr int kA = 0, kS = 1, kD = 2, kF = 3, kT = 17, kO = 31, kM = 46, kSpace = 49;

// Every row built here gets the same Space hold leader, so two rows can differ only in keys,
// action and what the caller sets afterwards. A scene that needs another leader sets it itself.
FlatKeysAndActionRow row(std::vector<int> keys, Action::Kind kind, std::optional<QString> description = std::nullopt) {
  FlatKeysAndActionRow r;
  r.keys = std::move(keys);
  r.leaderKey = LeaderKey::hold(kSpace, true);
  r.action = Action(std::move(kind), std::move(description));
  return r;
}

// Positions matter, because scenes fetch rows by index: 2 and 3 share the keys O, D, while 4 is M
// alone and 5 is M, S, which begins with row 4's key. Append new samples at the end to keep these
// picks.
std::vector<FlatKeysAndActionRow> sampleRows() {
  const QString firefox = "/usr/share/applications/firefox.desktop";
  const QString terminal = "/usr/share/applications/org.gnome.Terminal.desktop";
  std::vector<FlatKeysAndActionRow> rows;
  auto browser = row({kO, kF}, Action::Kind::OpenApp{firefox, false, std::nullopt, std::nullopt},
                     QString("Browser for the day"));
  // Row 0 is the only sample with a description and an application scope, so the plain binding
  // picture shows both filled in.
  browser.applicationScope = ApplicationScope::allBut({terminal});
  rows.push_back(browser);
  rows.push_back(row({kO, kT}, Action::Kind::OpenApp{terminal, true, QString("--tab"), true}));
  // Same keys and leader as the next row but a different action; this clash is what the picture of
  // row 2 with findings rests on.
  rows.push_back(row({kO, kD}, Action::Kind::RunShellCommand{"make docs"}));
  rows.push_back(row({kO, kD}, Action::Kind::OpenURL{"https://docs.example.org", std::nullopt, std::nullopt,
                                                     std::nullopt}));
  auto branch = row({kM}, Action::Kind::RunShellCommand{"pactl set-sink-mute @DEFAULT_SINK@ toggle"});
  branch.holdContinuationIndexAfterAction = -1;
  rows.push_back(branch);
  rows.push_back(row({kM, kS}, Action::Kind::RunShellCommand{"pactl set-sink-volume @DEFAULT_SINK@ -5%"}));
  rows.push_back(row({kA}, Action::Kind::ToggleConfigurationWindow{}));
  return rows;
}

// The window's state over a temporary store, without a window.
struct Editor {
  // Members are built from top to bottom and destroyed in reverse. The folder has to exist before
  // defaults takes its path, and state, declared last, goes first, while the store, preferences,
  // center, scheduler, alerts and host passed to it are still alive. Keep that order when adding a
  // member.
  QTemporaryDir dir;
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
  std::shared_ptr<platform::FileUserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(dir.path() + "/prefs", "screenshots");
  PreferencesManager preferences{defaults};
  NotificationCenter center;
  std::unique_ptr<ConfigurationStore> store;
  TurnScheduler scheduler;
  ScriptedAlerts alerts;
  RecordingHost host;
  std::unique_ptr<KeyBindingsContentState> state;

  explicit Editor(const std::vector<FlatKeysAndActionRow>& rows) {
    AppConfiguration configuration;
    configuration.setBindings(rows);
    ConfigurationStore::Options options;
    options.configURL = dir.path() + "/Orvane/config.json";
    options.notificationCenter = &center;
    options.clock = clock;
    // Captures the configuration by value: the local one is gone once the constructor returns,
    // while the store can outlive it.
    options.legacyConfigurationProvider = [configuration] { return configuration; };
    store = std::make_unique<ConfigurationStore>(options);
    // The result is dropped on purpose of order only: the configuration is read once before the
    // state is built over the store.
    store->configuration();
    state = std::make_unique<KeyBindingsContentState>(*store, preferences, center, scheduler, alerts, host,
                                                      KeyBindingsContentState::Dependencies{});
  }
  // Returns a reference into the mirror's rows, so scenes use it at once and do not keep it. They
  // count on the mirror holding the rows in sampleRows order: rowAt(5) is expected to be M, S.
  const FlatKeysAndActionRow& rowAt(size_t index) const { return state->mirror().flatKeysAndActionRows()->at(index); }
};

KeyBindingInspectorViewDependencies dependencies() {
  KeyBindingInspectorViewDependencies deps;
  // A fixed key code that none of the sample bindings uses.
  deps.reservedTriggerKeyCode = [] { return std::optional<int>(44); };
  return deps;
}

struct Shooter {
  QDir folder;
  QString appearance;

  // Takes over `content`: the frame inside saveFramed becomes its parent and deletes it on return.
  // Pass a widget made with new and do not touch it afterwards. The name "inspector-empty" in the
  // light pass gives inspector-empty-light.png.
  void shoot(const QString& name, QWidget* content, QSize size) {
    screenshots::saveFramed(folder.filePath(name + "-" + appearance + ".png"), content, size,
                            [] { QCoreApplication::processEvents(); });
  }
  // For a widget that is already a window and belongs to someone else: it is grabbed as it is,
  // without a frame, and not deleted. Its size is adjusted only after a few event passes, and one
  // more pass lets the new size take effect before the grab.
  void shootWindow(const QString& name, QWidget* window) {
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    window->adjustSize();
    QCoreApplication::processEvents();
    window->grab().save(folder.filePath(name + "-" + appearance + ".png"));
  }
};

void inspectorContents(Shooter& shooter) {
  {
    Editor editor(sampleRows());
    shooter.shoot("inspector-empty", new KeyBindingInspectorView(*editor.state, dependencies()), QSize(340, 420));
  }
  {
    Editor editor(sampleRows());
    editor.state->selection().setSelectedRowIDs({editor.rowAt(0).id});
    shooter.shoot("inspector-binding", new KeyBindingInspectorView(*editor.state, dependencies()), QSize(360, 900));
  }
  {
    Editor editor(sampleRows());
    editor.state->selection().setSelectedRowIDs({editor.rowAt(2).id});
    shooter.shoot("inspector-binding-issues", new KeyBindingInspectorView(*editor.state, dependencies()),
                  QSize(360, 1100));
    // The view for row 2 was already deleted inside shoot, so the same Editor can be given a new
    // selection and a new view. Row 5 is M, S, whose first key is a binding by itself.
    editor.state->selection().setSelectedRowIDs({editor.rowAt(5).id});
    shooter.shoot("inspector-binding-prefix-action", new KeyBindingInspectorView(*editor.state, dependencies()),
                  QSize(360, 1000));
    // Row 4 is that shorter binding, M, the one sample with holdContinuationIndexAfterAction set.
    editor.state->selection().setSelectedRowIDs({editor.rowAt(4).id});
    shooter.shoot("inspector-binding-after-running", new KeyBindingInspectorView(*editor.state, dependencies()),
                  QSize(360, 1000));
  }
  {
    Editor editor(sampleRows());
    editor.state->preferences().setKeyBindingsViewMode(KeyBindingsViewMode::tree);
    const auto& sections = editor.state->mirror().derivations().treePresentation.sections;
    for (const auto& node : sections.front().nodes) {
      // Looks for a node that only leads to further keys. M does not qualify, as it has an action
      // of its own, whereas O is only ever the first of two keys in the samples. Without a match
      // nothing would be selected and the picture would still be saved.
      if (node.actions.empty() && !node.children.empty()) {
        editor.state->navigation().selectTreeNode(node);
        break;
      }
    }
    // The state was given this scheduler, whose turns are run by hand, so they are run before the
    // view is built.
    editor.scheduler.runTurns(3);
    shooter.shoot("inspector-group", new KeyBindingInspectorView(*editor.state, dependencies()), QSize(340, 420));
  }
  {
    Editor editor(sampleRows());
    editor.state->selection().setSelectedRowIDs({editor.rowAt(0).id, editor.rowAt(1).id, editor.rowAt(4).id});
    shooter.shoot("inspector-multi-selection", new KeyBindingInspectorView(*editor.state, dependencies()),
                  QSize(340, 420));
  }
  {
    // "Show Keyboard Shortcuts" on: every section's key cap on its control.
    Editor editor(sampleRows());
    editor.state->view().setShowsKeyboardShortcutHints(true);
    editor.state->selection().setSelectedRowIDs({editor.rowAt(1).id});
    shooter.shoot("inspector-binding-hints", new KeyBindingInspectorView(*editor.state, dependencies()),
                  QSize(360, 900));
  }
}

void shortcutEditors(Shooter& shooter) {
  {
    Editor editor(sampleRows());
    editor.state->selection().setSelectedRowIDs({editor.rowAt(1).id});
    auto* view = new KeyBindingInspectorView(*editor.state, dependencies());
    // The editing model is reached through the view's panel, so the view has to exist before the
    // edit begins; refresh then brings it up to date with the edit.
    view->panel().model().shortcutEditing().live().beginShortcutEdit(editor.rowAt(1));
    view->refresh();
    shooter.shoot("inspector-live-shortcut-editor", view, QSize(380, 700));
  }
  {
    Editor editor(sampleRows());
    editor.state->selection().setSelectedRowIDs({editor.rowAt(2).id});
    auto* view = new KeyBindingInspectorView(*editor.state, dependencies());
    auto& editing = view->panel().model().shortcutEditing();
    editing.manual().beginManualShortcutEdit(editor.rowAt(2));
    editing.draft().appendShortcutTriggerKey(kA);
    view->refresh();
    // The picture is of the sheet, not of the inspector, so the view gets a frame of its own here.
    // The layout makes the frame its parent, and the frame, declared after the Editor, is
    // destroyed before the state the view was built on.
    QWidget frame;
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&frame);
    layout->addWidget(view);
    frame.resize(360, 600);
    frame.show();
    QCoreApplication::processEvents();
    // Without a sheet this picture is skipped and the run goes on.
    if (auto* sheet = view->panel().shortcutSection()->manualEditorSheet()) {
      shooter.shootWindow("inspector-manual-shortcut-editor", sheet);
    }
  }
}

void newBindingPanel(Shooter& shooter) {
  {
    Editor editor(sampleRows());
    editor.state->newBindingPanel().open();
    shooter.shoot("new-binding-panel", new NewKeyBindingPanelView(*editor.state, dependencies()), QSize(380, 760));
  }
  {
    Editor editor(sampleRows());
    editor.state->newBindingPanel().open();
    auto* panel = new NewKeyBindingPanelView(*editor.state, dependencies());
    // The panel must be open before its draft is dereferenced. This is a copy, so the edit below
    // has no effect until setDraft hands it back.
    auto draft = *editor.state->newBindingPanel().draft();
    // O, D is already taken by rows 2 and 3, which is what the save is refused for.
    draft.keys = {kO, kD};
    editor.state->newBindingPanel().setDraft(draft);
    panel->refresh();
    QWidget frame;
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.show();
    panel->model()->attemptSaveDraft();
    panel->refresh();
    shooter.shoot("new-binding-panel-refused-save", panel, QSize(380, 1000));
  }
  {
    // Three bindings whose Space leader keeps its quick tap, and a new one
    // that drops it: a refused save lists three cards in the footer, at the
    // height the window gives the panel by default.
    std::vector<FlatKeysAndActionRow> rows;
    rows.push_back(row({kO, kF}, Action::Kind::RunShellCommand{"firefox --new-window"}, QString("Browser")));
    rows.push_back(row({kO, kT}, Action::Kind::RunShellCommand{"gnome-terminal --tab"}, QString("Terminal tab")));
    rows.push_back(row({kM, kS}, Action::Kind::RunShellCommand{"pactl set-sink-volume @DEFAULT_SINK@ -5%"}));
    Editor editor(rows);
    editor.state->newBindingPanel().open();
    auto* panel = new NewKeyBindingPanelView(*editor.state, dependencies());
    auto draft = *editor.state->newBindingPanel().draft();
    // D begins none of the three sequences O, F, O, T and M, S, so the keys do not clash and the
    // conflict comes from the leader alone.
    draft.keys = {kD};
    draft.leaderKey = LeaderKey::hold(kSpace, false);
    editor.state->newBindingPanel().setDraft(draft);
    panel->refresh();
    panel->model()->attemptSaveDraft();
    panel->refresh();
    shooter.shoot("new-binding-panel-tap-conflicts", panel, QSize(380, 660));
  }
  {
    Editor editor(sampleRows());
    editor.state->view().setShowsKeyboardShortcutHints(true);
    editor.state->newBindingPanel().open();
    shooter.shoot("new-binding-panel-hints", new NewKeyBindingPanelView(*editor.state, dependencies()),
                  QSize(380, 760));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  screenshots::useFusionLook();
  Shooter shooter{screenshots::outputFolder(argc, argv), {}};
  screenshots::forEachAppearance([&](const QString& appearance) {
    // Set before any scene runs, since shoot reads it for each file name. The palette is already
    // in place by then, so widgets built in the scenes pick it up from the start.
    shooter.appearance = appearance;
    inspectorContents(shooter);
    shortcutEditors(shooter);
    newBindingPanel(shooter);
  });
  return 0;
}
