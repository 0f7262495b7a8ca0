// Renders the shortcut recorder, the leader-key editor, the availability
// keyboard and the application chooser in their states, light and dark, to
// PNG files for review.
// Usage: screenshots_editor_recording <output folder>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <QTemporaryDir>
#include <QTest>

#include "ScreenshotKit.h"
#include "editor/recording/ApplicationChooserDialog.h"
#include "common/Clock.h"
#include "editor/recording/ConfigurationLeaderKeyState.h"
#include "editor/recording/LeaderKeyView.h"
#include "editor/recording/ShortcutAvailabilityKeyboard.h"
#include "editor/recording/ShortcutRecorderView.h"
#include "model/FlatKeysAndActionRow.h"

using namespace editor;

namespace {

// Frames one widget at a fixed width and saves it as name, dash, appearance. The frame is a local
// that becomes the content's parent, so the content must come from new and is gone once shoot()
// returns. Callers press keys and set states beforehand.
struct Shooter {
  QDir folder;
  QString appearance;

  // Shows the content in a window-coloured frame and saves it.
  void shoot(const QString& name, QWidget* content, int width) {
    QWidget frame;
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->addWidget(content);
    frame.setFixedWidth(width);
    frame.show();
    frame.adjustSize();
    QCoreApplication::processEvents();
    // heightForWidth() is -1 when nothing in the layout depends on the width, and the size hint
    // then gives the height. Otherwise the height that fits the wrapped content is used. Events
    // run once more afterwards so the grab sees the new size.
    frame.resize(width, frame.heightForWidth(width) > 0 ? frame.heightForWidth(width) : frame.sizeHint().height());
    QCoreApplication::processEvents();
    const QString path = folder.filePath(name + "-" + appearance + ".png");
    frame.grab().save(path);
  }
};

// Delivers one key event straight to the widget, so it needs neither focus nor a visible window,
// and the widget has handled it by the time this returns. The keycode travels as the native scan
// code, in X numbering: 65 is Space, 44 J, 45 K and 37 the left Control key.
void press(QWidget* target, int qtKey, Qt::KeyboardModifiers modifiers, int xKeycode, bool down = true) {
  QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, modifiers, xKeycode, 0, 0);
  QApplication::sendEvent(target, &event);
}

// Holds a single shortcut in memory and ignores the name it is asked for, so all names share one
// value and no real settings are touched. Storing an empty optional clears it.
struct MemoryStore final : NamedShortcutStore {
  std::optional<RecordedHotKeyShortcut> value;
  std::optional<RecordedHotKeyShortcut> shortcut(const QString&) const override { return value; }
  void setShortcut(const std::optional<RecordedHotKeyShortcut>& v, const QString&) override { value = v; }
};

void recorderStates(Shooter& shooter) {
  // The recorders keep a pointer to this clock, so none may outlive the function; shoot() deletes
  // each one before it ends. Nothing here advances the clock, so recording states stay put while
  // they are drawn.
  common::ManualClock clock;
  auto make = [&](bool compact, LeaderKey leader, std::vector<int> keys, bool cancel = false) {
    ShortcutRecorderController::Inputs inputs;
    inputs.isCompact = compact;
    inputs.leaderKey = leader;
    inputs.triggerKeys = std::move(keys);
    inputs.showsRecordingCancelButton = cancel;
    ShortcutRecorderView::Environment env;
    env.scheduler = &clock;
    // Fixed answers of no modifiers and no keys down keep the real keyboard out of the pictures,
    // whatever is held while the program runs.
    env.currentModifierFlags = [] { return std::uint64_t{0}; };
    env.isKeyDown = [](int) { return false; };
    return new ShortcutRecorderView(inputs, env);
  };
  shooter.shoot("recorder-empty", make(false, LeaderKey(), {}), 460);
  // Key codes 31, 1 and 3 are O, S and F, and 49 is Space, so this shows a held Space followed by
  // three keys.
  shooter.shoot("recorder-shortcut-regular", make(false, LeaderKey::hold(49, true), {31, 1, 3}), 460);
  shooter.shoot("recorder-shortcut-compact", make(true, LeaderKey::hold(49, true), {31, 1}), 360);
  shooter.shoot("recorder-shortcut-tap-compact",
                make(true, LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option)), {40}), 360);

  auto* waiting = make(false, LeaderKey(), {}, true);
  // Recording is started through the controller before the widget is framed. The cases below do
  // the same and must do so before sending keys, as the keys are meant for a recorder that is
  // already recording.
  waiting->controller().primaryButtonPressed();
  shooter.shoot("recorder-recording-waiting", waiting, 460);

  auto* progress = make(false, LeaderKey(), {}, true);
  progress->controller().primaryButtonPressed();
  // Three presses and no releases, so the recorder is drawn with Space, J and K all still down.
  press(progress, Qt::Key_Space, Qt::NoModifier, 65);
  press(progress, Qt::Key_J, Qt::NoModifier, 44);
  press(progress, Qt::Key_K, Qt::NoModifier, 45);
  shooter.shoot("recorder-recording-progress", progress, 460);

  auto* compact = make(true, LeaderKey(), {});
  compact->controller().primaryButtonPressed();
  // A full tap of Control. The modifiers are those in force just before each event, as X reports
  // them: none at the press, Control at the release.
  press(compact, Qt::Key_Control, Qt::NoModifier, 37);
  press(compact, Qt::Key_Control, Qt::ControlModifier, 37, false);
  shooter.shoot("recorder-recording-compact", compact, 360);
}

void leaderKeyEditors(Shooter& shooter) {
  // Static, so the views can keep its address and its value lasts for the whole run, across both
  // appearances.
  static MemoryStore store;
  LeaderKeyView::Environment env;
  env.shortcutStore = &store;
  auto noop = [](const LeaderKeyEditorState::Result&) {};
  shooter.shoot("leader-key-hold-space", new LeaderKeyView(LeaderKey::hold(49, true), noop, env), 420);
  shooter.shoot("leader-key-hold-custom", new LeaderKeyView(LeaderKey::hold(53, true), noop, env), 420);
  shooter.shoot("leader-key-hold-remove-tap", new LeaderKeyView(LeaderKey::hold(96, false), noop, env), 420);
  // Clears anything the hold editors may have stored, so the two tap pictures start without a
  // saved shortcut.
  store.value.reset();
  shooter.shoot("leader-key-tap-combination",
                new LeaderKeyView(LeaderKey::tap(HotKey::combo(49, 0x100 | 0x800)), noop, env), 420);
  shooter.shoot("leader-key-tap-single-modifier",
                new LeaderKeyView(LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::shift)), noop, env), 420);
}

// The action is a plain Sleep because the keyboard pictures vary only the keys; the default leader
// is the same for the current row and the others, so they belong to the same set of shortcuts.
FlatKeysAndActionRow row(std::vector<int> keys, bool enabled = true, LeaderKey leader = LeaderKey::hold(49, true)) {
  FlatKeysAndActionRow r;
  r.keys = std::move(keys);
  r.enabled = enabled;
  r.leaderKey = leader;
  r.action = Action(Action::Kind::Sleep{});
  return r;
}

// Draws one set of bindings three ways: from the first key, after a first key, and disabled. Each
// keyboard is a new widget, since shoot() deletes the one it is given.
void availabilityKeyboards(Shooter& shooter) {
  ShortcutAvailabilityKeyboardModel model;
  model.prefixKeys = {};
  model.currentRow = row({});
  // Codes 0 and 3 are complete one-key shortcuts, while 1 and 14 only begin longer ones, so the
  // first level holds both kinds.
  model.rows = {row({0}), row({1, 2}), row({14, 15}), row({3})};
  model.reservedKeyCode = 44;
  auto* keyboard = new ShortcutAvailabilityKeyboard();
  keyboard->setModel(model);
  shooter.shoot("availability-keyboard", keyboard, 460);

  ShortcutAvailabilityKeyboardModel prefixed = model;
  // With 1 (the S key) already typed, only the row {1, 2} goes on, and its next key is 2. The
  // model is a copy, so the disabled picture below still starts with no prefix.
  prefixed.prefixKeys = {1};
  auto* second = new ShortcutAvailabilityKeyboard();
  second->setModel(prefixed);
  second->setContentAlignment(Qt::AlignHCenter);
  shooter.shoot("availability-keyboard-after-s", second, 520);

  auto* disabled = new ShortcutAvailabilityKeyboard();
  disabled->setModel(model);
  disabled->setEnabled(false);
  shooter.shoot("availability-keyboard-disabled", disabled, 460);
}

// The application chooser as it opens, searching, and finding nothing; the
// icons are image files as a desktop entry's Icon= may name them.
void applicationChooser(const QDir& folder, const QString& appearance) {
  // The icon files vanish with this object, so it has to outlive every dialog drawn below.
  QTemporaryDir icons;
  const auto app = [&](const QString& name, const QString& generic, const QColor& color) {
    // One id serves for the desktop entry, the icon file and the application itself: "Atlas Maps"
    // becomes "atlas-maps". Names must therefore stay distinct.
    const QString id = name.toLower().replace(' ', '-');
    return platform::InstalledApplication{name, "/usr/share/applications/" + id + ".desktop",
                                          screenshots::letterIconFile(icons.path(), id, color, name.left(1)),
                                          generic, {}, id};
  };
  const std::vector<platform::InstalledApplication> applications{
      app("Atlas Maps", "Maps", QColor(0x2E, 0x9D, 0x5B)),      app("Calculator", "", QColor(0x5B, 0x5E, 0x66)),
      app("Field Notes", "Note Taker", QColor(0xE0, 0x8A, 0x1E)), app("Files", "File Manager", QColor(0x1F, 0x6F, 0xEB)),
      app("Firefox ESR", "Web Browser", QColor(0xD9, 0x4A, 0x2B)), app("Terminal", "", QColor(0x33, 0x33, 0x38)),
      app("Text Editor", "", QColor(0x7A, 0x4F, 0xC9)),
  };
  const auto shoot = [&](const QString& name, const QString& query) {
    auto* dialog = new ApplicationChooserDialog(applications, {});
    // Turns the dialog from a window of its own into an ordinary widget that can sit inside the
    // frame.
    dialog->setWindowFlags(Qt::Widget);
    screenshots::saveFramed(folder.filePath(name + "-" + appearance + ".png"), dialog, QSize(440, 520), [&] {
      // Types the query key by key, so the search field reacts as it does to a user. The opening
      // picture passes no query and skips this.
      if (!query.isEmpty()) QTest::keyClicks(dialog->searchField(), query);
    });
  };
  shoot("application-chooser", {});
  // Three of the seven names begin with these letters: Field Notes, Files and Firefox ESR. The
  // next query occurs in no name or generic name, which gives the empty result.
  shoot("application-chooser-search", "fi");
  shoot("application-chooser-no-match", "spreadsheet");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  screenshots::useFusionLook();
  const QDir folder = screenshots::outputFolder(argc, argv);
  screenshots::forEachAppearance([&](const QString& appearance) {
    Shooter shooter{folder, appearance};
    recorderStates(shooter);
    leaderKeyEditors(shooter);
    availabilityKeyboards(shooter);
    // Takes the folder and appearance directly, because the chooser is drawn at a fixed size
    // through saveFramed() and not fitted by the Shooter.
    applicationChooser(folder, appearance);
  });
  return 0;
}
