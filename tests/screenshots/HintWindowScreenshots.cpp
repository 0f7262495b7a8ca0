// Renders the hint window in its main states, light and dark, to PNG files in
// the folder given as the first argument.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimeZone>

#include "common/Clock.h"
#include "hint/HintPanel.h"
#include "hint/HintWindowController.h"
#include "hint/HintWindowTestStores.h"
#include "model/KeyCodes.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimPanelWindowing.h"
#include "screenshots/ScreenshotKit.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"

namespace {

// Codes follow the position of a key and not the alphabet: A, S, D and F are 0 to 3 along the home
// row. They are the values that rows and hint paths below are written in.
constexpr int A = 0, S = 1, D = 2, F = 3, G = 5, C = 8, B = 11, W = 13, R = 15, T = 17, O = 31, U = 32, I = 34,
              P = 35, L = 37, J = 38, K = 40, N = 45, M = 46, Space = 49;

// The two leaders split the sample bindings: twenty rows under Space, two under Command. A scene
// shows one leader at a time.
const LeaderKey kSpace = LeaderKey::hold(Space, true);
const LeaderKey kCommand = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));

// Fixed colours, so the pictures do not follow the desktop's own theme. The dark palette sets the
// same eight roles; a role added to one alone would fall back to Qt's default in the other.
QPalette lightPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor("#f6f6f7"));
  p.setColor(QPalette::WindowText, QColor("#1d1d1f"));
  p.setColor(QPalette::Base, QColor("#ffffff"));
  p.setColor(QPalette::Text, QColor("#1d1d1f"));
  p.setColor(QPalette::Highlight, QColor("#3584e4"));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Button, QColor("#f0f0f0"));
  p.setColor(QPalette::ButtonText, QColor("#1d1d1f"));
  return p;
}

QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor("#2a2a2d"));
  p.setColor(QPalette::WindowText, QColor("#f2f2f4"));
  p.setColor(QPalette::Base, QColor("#3a3a3e"));
  p.setColor(QPalette::Text, QColor("#f2f2f4"));
  p.setColor(QPalette::Highlight, QColor("#4a90e2"));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Button, QColor("#353538"));
  p.setColor(QPalette::ButtonText, QColor("#f2f2f4"));
  return p;
}

// Simple application icons, so the pictures do not depend on an icon theme.
Action openApp(const QString& path, const QString& description, bool hide = false) {
  return Action(Action::Kind::OpenApp{path, hide, std::nullopt, std::nullopt}, description);
}
// For rows where only the label matters: Sleep has no application or file behind it, so the text
// given here is what identifies the row.
Action described(const QString& text) { return Action(Action::Kind::Sleep{}, text); }

FlatKeysAndActionRow row(const LeaderKey& leader, std::vector<int> keys, Action action) {
  FlatKeysAndActionRow r;
  r.leaderKey = leader;
  r.keys = std::move(keys);
  r.action = std::move(action);
  return r;
}

// Answers with a made-up desktop in place of the real one, so the pictures are the same on every
// machine. The process numbers 4242 and 5150 appear again in ExampleWindowList; change them in
// both places.
class ExampleWorkspace final : public platform::Workspace {
 public:
  std::optional<platform::ApplicationInfo> frontmostApplication() const override {
    return platform::ApplicationInfo{"/usr/share/applications/code.desktop", "code", "Code", 4242};
  }
  std::vector<platform::ApplicationInfo> runningApplications() const override {
    // The frontmost application also counts as running. Dereferencing is fine here because the
    // method above never returns an empty value.
    return {*frontmostApplication(), {"/usr/share/applications/org.gnome.Nautilus.desktop", "org.gnome.Nautilus", "Files", 5150}};
  }
  // Every path counts as installed, so the sample rows can name applications this machine does not
  // have.
  bool applicationExists(const QString&) const override { return true; }
  std::optional<QString> pathForBundleIdentifier(const QString&) const override { return std::nullopt; }
};

// Three fixed windows, listed with the panel first. Two carry the process numbers of the running
// applications in ExampleWorkspace, while 3001 matches neither of them.
class ExampleWindowList final : public platform::WindowList {
 public:
  std::optional<std::vector<platform::WindowInfo>> onScreenWindowsFrontToBack() const override {
    return std::vector<platform::WindowInfo>{
        {3001, 3, true, QRectF(0, 0, 1920, 32), QStringLiteral("panel"), 0x1000003, 1.0},
        {4242, 0, true, QRectF(80, 60, 1400, 900), QStringLiteral("Project notes - Text Editor"), 0x2400007, 1.0},
        {5150, 0, true, QRectF(300, 200, 900, 600), QStringLiteral("Terminal"), 0x2a0000c, 0.9}};
  }
};

// One complete hint window with its own stores, clock and icons, set up ready to be shown. The
// callbacks made in the constructor keep a pointer to the scene, so it must stay where it was
// built and not be copied or moved. Each group of pictures makes a new one.
struct Scene : HintWindowTestStores {
  std::shared_ptr<HintPanel> panel = std::make_shared<HintPanel>(std::make_shared<platform::sim::SimPanelWindowing>());
  std::unique_ptr<HintWindowController> controller;
  QHash<QString, QString> icons;

  explicit Scene(const std::vector<FlatKeysAndActionRow>& rows, std::vector<KeyBindingGroupMetadata> groups = {})
      : HintWindowTestStores(std::make_shared<common::ManualClock>(1'746'100'800), true) {
    // The bindings are saved before the controller is created, so they are already in the store
    // when it starts.
    saveBindings(rows, std::move(groups));

    const QString iconDir = dir.path();
    // Draws an icon file for each of the seven applications that the sample rows open. A row with
    // a path that is not in this table gets no icon from the provider below, so add both together.
    icons = {{"/usr/share/applications/firefox.desktop", screenshots::letterIconFile(iconDir, "browser", QColor("#e8590c"), "W")},
             {"/usr/share/applications/org.gnome.Terminal.desktop", screenshots::letterIconFile(iconDir, "terminal", QColor("#343a40"), ">")},
             {"/usr/share/applications/code.desktop", screenshots::letterIconFile(iconDir, "code", QColor("#1c7ed6"), "C")},
             {"/usr/share/applications/thunderbird.desktop", screenshots::letterIconFile(iconDir, "mail", QColor("#1098ad"), "M")},
             {"/usr/share/applications/org.gnome.Nautilus.desktop", screenshots::letterIconFile(iconDir, "files", QColor("#f59f00"), "F")},
             {"/usr/share/applications/spotify.desktop", screenshots::letterIconFile(iconDir, "music", QColor("#2b8a3e"), "S")},
             {"/usr/share/applications/gimp.desktop", screenshots::letterIconFile(iconDir, "paint", QColor("#7048e8"), "G")}};

    // Starts from the stores' usual dependencies and replaces three of them. This has to happen
    // before the controller is constructed from the result.
    HintWindowController::Dependencies d = dependencies();
    d.workspace = std::make_shared<ExampleWorkspace>();
    d.windowList = std::make_shared<ExampleWindowList>();
    d.iconProvider = [this](const QString& path) -> std::optional<HintApplicationIcon> {
      if (icons.contains(path)) return HintApplicationIcon{icons.value(path)};
      return std::nullopt;
    };
    controller = std::make_unique<HintWindowController>(d, panel);
    // Controller and panel need each other: the controller receives the panel when it is built,
    // and the panel is told of the controller afterwards.
    panel->setController(controller.get());
    // The panel reads time from the manual clock, the same one the countdown is scheduled by, so a
    // countdown stands still while it is drawn.
    panel->setNow([this] { return clock->nowDateTime(); });
    panel->move(200, 120);
  }
};

// A typical set with the cases the window has to lay out: single keys, keys that open a further
// level, and D, which both has an action and leads on to D, J and D, T. One description contains
// markup. The second leader has two rows of its own.
std::vector<FlatKeysAndActionRow> everydayRows() {
  return {
      row(kSpace, {B}, openApp("/usr/share/applications/firefox.desktop", "Browser")),
      row(kSpace, {T}, openApp("/usr/share/applications/org.gnome.Terminal.desktop", "Terminal", true)),
      row(kSpace, {C}, openApp("/usr/share/applications/code.desktop", "Code editor")),
      row(kSpace, {M}, openApp("/usr/share/applications/thunderbird.desktop", "Mail")),
      row(kSpace, {F}, openApp("/usr/share/applications/org.gnome.Nautilus.desktop", "Files")),
      row(kSpace, {W, L}, described("Left half")),
      row(kSpace, {W, R}, described("Right half")),
      row(kSpace, {W, M}, described("Maximise")),
      row(kSpace, {W, C}, described("Centre")),
      row(kSpace, {W, F}, described("Full screen")),
      row(kSpace, {D}, described("Daily notes")),
      row(kSpace, {D, J}, described("Journal entry for today")),
      row(kSpace, {D, T}, described("Todo list")),
      row(kSpace, {O, S}, openApp("/usr/share/applications/spotify.desktop", "Music")),
      row(kSpace, {O, G}, openApp("/usr/share/applications/gimp.desktop", "Image editor")),
      row(kSpace, {O, P}, described("Password manager")),
      row(kSpace, {Space}, described("Search everything")),
      row(kSpace, {S}, described("Take a <b>screenshot</b> of the selection")),
      row(kSpace, {K, I}, described("Insert signature")),
      row(kSpace, {K, U}, described("Upper-case selection")),
      row(kCommand, {N}, described("New note")),
      row(kCommand, {T}, described("Translate selection")),
  };
}

// Names the levels under W and K only. O also leads to further keys but has no entry, so named and
// unnamed levels appear side by side.
std::vector<KeyBindingGroupMetadata> everydayGroups() {
  return {{kSpace, {W}, "Windows"}, {kSpace, {K}, "Text"}};
}

void save(HintPanel& panel, const QString& folder, const QString& name, const QString& theme) {
  // Let short fades finish first.
  QEventLoop loop;
  // This wait runs in real time, unlike the scene's clock, since animations follow the real one.
  // The event loop keeps painting meanwhile; a plain sleep would freeze the fades half way.
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
  panel.grab().save(folder + "/hint-window-" + name + "-" + theme + ".png");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QFont font(QStringLiteral("DejaVu Sans"));
  // A named font with its size in pixels keeps text the same size whatever the desktop's font
  // settings or screen resolution.
  font.setPixelSize(13);
  QApplication::setFont(font);
  // Without an argument the pictures go to the current folder. mkpath() creates missing parent
  // folders and also succeeds when the folder is already there.
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(folder);

  for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
    // The palette is changed before any scene is built, so each window is created with the colours
    // of its theme.
    QApplication::setPalette(theme == "light" ? lightPalette() : darkPalette());
    {
      // The braces end each scene before the next begins, so its stores, clock and settings do not
      // carry over. Within this block the pictures build on one another: each call changes the
      // window left by the one before, so their order matters.
      Scene scene(everydayRows(), everydayGroups());
      scene.controller->showSharedWindowWithDelay(kSpace, {});
      // The clock moves only when told to. Advancing by zero after the show call gives work due at
      // this very moment its turn without any time passing; every scene below does the same before
      // its first picture.
      scene.clock->advance(0);
      save(*scene.panel, folder, "first-level", theme);
      scene.controller->selectSharedRow(T);
      save(*scene.panel, folder, "pressed-key", theme);
      // Goes one level down to W, where five bindings wait: L, R, M, C and F.
      scene.controller->setHint(kSpace, {W});
      save(*scene.panel, folder, "deep-level", theme);
      // The search starts from the top level again, with an empty path, not from the W level shown
      // just before.
      scene.controller->setHintSearch(kSpace, {}, "e");
      scene.controller->selectSearchResult(1);
      save(*scene.panel, folder, "search", theme);
      scene.controller->setHintSearch(kSpace, {}, "");
      save(*scene.panel, folder, "search-empty", theme);
    }
    {
      Scene scene(everydayRows(), everydayGroups());
      scene.controller->showSharedWindowWithDelay(kCommand, {});
      scene.clock->advance(0);
      const QDateTime now = scene.clock->nowDateTime();
      // The countdown began one second ago and ends in one second, out of a total of 2.0, so
      // exactly half is left. The 200 ms wait in save() does not change that, because the panel's
      // time comes from the stopped clock.
      scene.controller->noteSharedTapLeaderTimeoutScheduled({1, now.addSecs(-1), now.addSecs(1), 2.0});
      save(*scene.panel, folder, "countdown-half", theme);
    }
    {
      Scene scene(everydayRows(), everydayGroups());
      // The setting goes into this scene's store before the window is shown, so the window is laid
      // out with it from the start. The debug scene below follows the same order.
      scene.defaults->setValue("UseClassicHintWindowLayout", true);
      scene.controller->showSharedWindowWithDelay(kSpace, {});
      scene.clock->advance(0);
      save(*scene.panel, folder, "classic", theme);
    }
    {
      Scene scene(everydayRows(), everydayGroups());
      scene.defaults->setValue("ShowHintWindowDebugInfo", true);
      scene.controller->showSharedWindowWithDelay(kSpace, {W});
      scene.clock->advance(0);
      scene.controller->setHint(kSpace, {W});
      save(*scene.panel, folder, "debug-info", theme);
    }
    {
      // Keys with long names beside short ones: every description starts in one column.
      std::vector<FlatKeysAndActionRow> rows{
          row(kSpace, {A}, described("Archive")),
          row(kSpace, {121}, described("Next page")),
          row(kSpace, {117}, described("Delete forwards")),
          row(kSpace, {36}, described("Open the selection")),
          row(kSpace, {111}, described("Full screen")),
      };
      Scene scene(rows);
      scene.controller->showSharedWindowWithDelay(kSpace, {});
      scene.clock->advance(0);
      save(*scene.panel, folder, "wide-keys", theme);
    }
    {
      // Every trigger key bound, twice over: a level far taller than the screen.
      std::vector<FlatKeysAndActionRow> rows;
      // Counts across both rows of a key, so every label is unique: the first key gets 1 and 2,
      // the second 3 and 4.
      int n = 0;
      for (int key : availableMainKeyCodes()) {
        rows.push_back(row(kSpace, {key}, described(QStringLiteral("Generated binding number %1").arg(++n))));
        // The same key followed by A. Each key thus has an action of its own and also leads to a
        // further level.
        rows.push_back(row(kSpace, {key, A}, described(QStringLiteral("Generated binding number %1").arg(++n))));
      }
      Scene scene(rows);
      scene.controller->showSharedWindowWithDelay(kSpace, {});
      scene.clock->advance(0);
      save(*scene.panel, folder, "long-list", theme);
      // Scrolls the same window by 26 times 60, which is 1560. The unscrolled picture has to be
      // taken first, as nothing sets the offset back.
      scene.panel->setScrollOffset(26 * 60);
      save(*scene.panel, folder, "long-list-scrolled", theme);
    }
  }
  return 0;
}
