// Renders the action editor (the inspector's "Action" section) for each kind
// the kind picker offers, a few editor states and the scope list editor,
// light and dark, to PNG files for review.
// Usage: screenshots_action_editor <output folder>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QStyleFactory>
#include <QVBoxLayout>

#include "ScreenshotKit.h"
#include "common/Clock.h"
#include "editor/action/ApplicationScopeDraftEditor.h"
#include "editor_action/ActionEditorTestHost.h"

using namespace editor;
using K = Action::Kind;
using CK = ActionConfigurability::ConfigurationKind;

namespace {

// The help texts' links stand out in both appearances.
QPalette withLinks(QPalette p, const QColor& link) {
  p.setColor(QPalette::Link, link);
  return p;
}

// Saves each picture as name-appearance.png in the folder. One Shooter serves one appearance, so
// the same names can be used for light and dark without overwriting each other.
struct Shooter {
  QDir folder;
  QString appearance;
  static constexpr int kWidth = 460;

  // Shows the content in a window-coloured frame and saves it, cut below the
  // lowest visible control (wrapped labels make size hints unreliable).
  void shoot(const QString& name, QWidget* content, int width = kWidth) {
    QWidget frame;
    // The frame still has to be shown for its layout to run and its children to count as visible;
    // this attribute keeps it from appearing as a window.
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(20, 18, 20, 18);
    // Adding the content to the layout makes the frame its parent, so the old parent is noted
    // first and restored at the end.
    QWidget* oldParent = content->parentWidget();
    layout->addWidget(content);
    // Takes up the spare height of the tall frame, so the content is not pulled apart to fill it.
    layout->addStretch(1);
    content->show();
    frame.setFixedWidth(width);
    frame.resize(width, 1400);
    frame.show();
    // Layout work arrives as posted events, and handling one can post another, as when a wrapped
    // label learns its width and asks for more height. Several rounds let the positions settle
    // before they are measured.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    int bottom = 0;
    for (QWidget* child : content->findChildren<QWidget*>()) {
      // Controls that the current kind or state hides must not push the cut further down.
      if (!child->isVisibleTo(&frame) || child->height() <= 0) continue;
      // The lower edge is mapped into the frame's coordinates, because children sit at different
      // depths. A control 28 high whose top lies at 300 gives 328, and the saved picture is then
      // 346 high with the margin of 18.
      bottom = std::max(bottom, child->mapTo(&frame, QPoint(0, child->height())).y());
    }
    // Content without visible children has nothing to measure, so its own size hint has to do.
    if (bottom == 0) bottom = content->mapTo(&frame, QPoint(0, content->sizeHint().height())).y();
    frame.grab(QRect(0, 0, width, bottom + 18)).save(folder.filePath(name + "-" + appearance + ".png"));
    layout->removeWidget(content);
    // The frame is a local and deletes its children when it goes, so the content must leave it
    // first or its owner would be left with a dead widget. setParent also hides the widget, which
    // is why content is shown explicitly above: the same view can be shot again.
    content->setParent(oldParent);
  }
};

// Key and leader key are the same in each row, so the pictures differ by the action alone.
FlatKeysAndActionRow rowWith(Action::Kind kind) {
  FlatKeysAndActionRow row;
  row.keys = {0};
  row.leaderKey = LeaderKey::hold(49, true);
  row.action = Action(std::move(kind));
  return row;
}

// Owns what the editor's environment only points to. make() hands out the addresses of clock and
// inputSources, so this object must stay in place and outlive the host built from it. The
// callbacks choose no path and open nothing, so a run does not start other programs through them.
struct Environment {
  common::ManualClock clock;
  editor_test::FakeInputSources inputSources;
  ActionEditorEnvironment make() {
    inputSources.next = {{"xkb:us", "English (US)", {}}, {"xkb:de", "German", {}}, {"xkb:fr", "French", {}}};
    ActionEditorEnvironment env;
    env.scheduler = &clock;
    env.inputSources = &inputSources;
    env.choosePath = [](ChooseFileKind) { return std::nullopt; };
    env.openURL = [](const QUrl&) {};
    env.revealPath = [](const QString&) {};
    return env;
  }
};

// Puts a hyphen only where a capital follows a small letter, so a run of capitals stays together:
// openURL becomes open-url, not open-u-r-l, and runAppleScript becomes run-apple-script.
QString kindFileName(CK kind) {
  QString name = rawValue(kind);
  QString out;
  for (int i = 0; i < name.size(); ++i) {
    if (name[i].isUpper() && i > 0 && name[i - 1].isLower()) out += QLatin1Char('-');
    out += name[i].toLower();
  }
  return out;
}

// A typical action of each kind the picker offers.
Action::Kind sampleAction(CK kind) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // kind added later. The return below the switch serves a value that no case handles.
  switch (kind) {
    case CK::notification: return K::Notification{"Stand up and stretch"};
    case CK::openURL: return K::OpenURL{"https://calendar.example.com/week", {}, {}, {}};
    case CK::openApp: return K::OpenApp{"/usr/share/applications/org.gnome.TextEditor.desktop", false, {}, {}};
    case CK::openFinder: return K::OpenFinder{};
    case CK::openFile: return K::OpenFile{"/home/ada/Documents/Quarterly-Report-2026.pdf", {}};
    case CK::openFolder: return K::OpenFolder{"/home/ada/Projects", {}};
    case CK::runAppleScript: return K::RunAppleScript{"/home/ada/.local/share/Orvane/Scripts/tidy.scpt"};
    case CK::toggleConfigurationWindow: return K::ToggleConfigurationWindow{};
    case CK::menuCommand: return K::MenuCommand{{"File->Export as PDF..."}};
    case CK::executeFile: return K::ExecuteFile{"/usr/local/bin/backup-notes", QString("--quiet\n--target\n/mnt/nas")};
    case CK::runShellCommand: return K::RunShellCommand{"notify-send \"Build\" \"$(git -C ~/src log -1 --oneline)\""};
    case CK::sleep: return K::Sleep{};
    case CK::switchWindow: return K::SwitchWindow{};
    case CK::simulateKeystroke: {
      Keystroke stroke;
      stroke.mainKeyCode = 35;
      stroke.cmd = true;
      stroke.shift = true;
      return K::SimulateKeystroke{stroke};
    }
    case CK::switchInputMethod: return K::SwitchInputMethod{"xkb:de"};
    case CK::insertText: return K::InsertText{K::InsertTextInfo::Mode::pasting, "Kind regards,\nAda"};
    case CK::moveResizeWindow: return K::MoveResizeWindow{K::WindowLayoutKind::leftTwoThirds};
    case CK::toggleInputActivityLogWindow: return K::ToggleInputActivityLogWindow{};
    case CK::getFrontmostApp: return K::GetFrontmostApp{K::GetFrontmostAppKind::localizedName};
    case CK::getLeaderKey: return K::GetLeaderKey{K::GetLeaderKeyKind::displayName};
  }
  return K::Sleep{};
}

// The frame in shoot keeps the picture off the screen, so the view drops its own attribute before
// it becomes a child there.
void shootHost(Shooter& shooter, const QString& name, editor_test::ActionEditorTestHost& host) {
  host.view().setAttribute(Qt::WA_DontShowOnScreen, false);
  shooter.shoot(name, &host.view());
}

void everyVisibleKind(Shooter& shooter) {
  // Run AppleScript is offered only to a binding that has it: shown as such.
  auto kinds = ActionEditorDraft::visibleKinds(false, false, false, std::nullopt);
  kinds.push_back(CK::runAppleScript);
  for (const CK kind : kinds) {
    // A fresh environment and host for each kind, so that no draft or message carries over from
    // the picture before.
    Environment env;
    editor_test::ActionEditorTestHost host(rowWith(sampleAction(kind)), env.make());
    shootHost(shooter, "action-editor-" + kindFileName(kind), host);
  }
}

// Each block brings the editor into one state and shoots it. The environment is declared before
// the host in each block, so it is destroyed after the host that holds pointers into it.
void editorStates(Shooter& shooter) {
  {
    Environment env;
    editor_test::ActionEditorTestHost host(
        rowWith(K::NotificationWithClick{{"Build finished", K::NotificationClickAction::openURL("")}}), env.make());
    auto* url = host.find<QLineEdit>("key-binding-inspector-notification-click-url-field");
    // QLineEdit sends textEdited for the user's edits, not for changes made by code, so the signal
    // is emitted by hand to take the path that typing takes.
    Q_EMIT url->textEdited(QString());
    shootHost(shooter, "action-editor-notification-click-url-invalid", host);
  }
  {
    Environment env;
    editor_test::ActionEditorTestHost host(
        rowWith(K::OpenURL{"https://docs.example.com/handbook", QString("/usr/share/applications/firefox.desktop"),
                           QString("docs"), K::OpenURLBrimbleBehavior::replaceCurrentTab}),
        env.make());
    shootHost(shooter, "action-editor-open-url-brimble", host);
    // The same host is shot before and after the copy, which works because shoot gives the view
    // back. The URL is an optional that is dereferenced unchecked, so these arguments have to be
    // ones that yield a URL.
    host.view().copyOpenURLBrimblePreview(
        *K::openURLBrimbleURLString(QString("https://docs.example.com/handbook"), "docs",
                                    K::OpenURLBrimbleBehavior::replaceCurrentTab));
    shootHost(shooter, "action-editor-open-url-brimble-copied", host);
  }
  {
    Environment env;
    // The address has no scheme and no tab behaviour is given, unlike in the block above.
    editor_test::ActionEditorTestHost host(rowWith(K::OpenURL{"docs.example.com", {}, QString("docs"), {}}),
                                           env.make());
    shootHost(shooter, "action-editor-open-url-brimble-placeholder", host);
  }
  {
    Environment env;
    editor_test::ActionEditorTestHost host(
        rowWith(K::OpenApp{"/usr/share/applications/org.gnome.TextEditor.desktop", true, QString("--new-window\n"),
                           {}}),
        env.make());
    shootHost(shooter, "action-editor-open-app-options", host);
  }
  {
    Environment env;
    FlatKeysAndActionRow row = rowWith(K::InsertText{K::InsertTextInfo::Mode::typing, "Hello {{cursor}}"});
    editor_test::ActionEditorTestHost host(row, env.make());
    // The draft starts from the row's action and then gets another text, so the editor shows
    // unsaved input with an ü while the row keeps its plain Hello. The message is set by hand for
    // that letter, and refresh() follows once both are in place.
    ActionEditorDraft draft = ActionEditorDraft::fromAction(row.action);
    draft.paramsByKind.insert(CK::insertText, ActionEditorParams::InsertText{K::InsertTextInfo::Mode::typing, "",
                                                                             QString::fromUtf8("Grüße {{cursor}}")});
    host.setActionDraft(draft, row.id);
    host.setActionValidationMessage(
        ActionEditorValidationError::insertTextInvalidTypingText(QString::fromUtf8("ü")).message());
    host.view().refresh();
    shootHost(shooter, "action-editor-insert-text-typing-warning", host);
  }
  {
    Environment env;
    editor_test::ActionEditorTestHost host(rowWith(K::InsertText{K::InsertTextInfo::Mode::pasting, ""}), env.make());
    ActionEditorDraft draft = ActionEditorDraft::fromAction(host.row().action);
    // The action is built with a mode, while the draft's mode may be empty. The state with no mode
    // chosen is therefore made by overwriting the draft.
    draft.paramsByKind.insert(CK::insertText, ActionEditorParams::InsertText{std::nullopt, "", ""});
    host.setActionDraft(draft, host.row().id);
    host.view().refresh();
    shootHost(shooter, "action-editor-insert-text-no-mode", host);
  }
  {
    Environment env;
    editor_test::ActionEditorTestHost host(rowWith(K::OpenURL{"https://example.com", {}, {}, {}}), env.make());
    auto* url = host.find<QLineEdit>("key-binding-inspector-open-url-field");
    // clear() empties the field but does not send textEdited, so the editor is told separately.
    url->clear();
    Q_EMIT url->textEdited(QString());
    shootHost(shooter, "action-editor-validation-message", host);
  }
  {
    Environment env;
    editor_test::ActionEditorTestHost host(rowWith(K::OpenFolder{"/home/ada/Projects", {}}), env.make());
    // The permission changes after the host has built its view, so the refresh has to come after
    // it and before the picture.
    host.canEdit = false;
    host.view().refresh();
    shootHost(shooter, "action-editor-read-only-permission", host);
  }
  {
    Environment env;
    // sampleAction has no case for this kind, so its picture is made here and not in
    // everyVisibleKind.
    editor_test::ActionEditorTestHost host(rowWith(K::ReWaitTriggerKeys{}), env.make());
    shootHost(shooter, "action-editor-read-only-kind", host);
  }
}

// Shoots three scope editors built from one set of options. An editor keeps no parent after its
// picture, so each is deleted here by hand.
void scopeEditors(Shooter& shooter) {
  ApplicationScopeDraftEditorOptions options;
  options.pickerTitle = QObject::tr("App Scope");
  options.pickerAccessibilityIdentifier = "key-binding-inspector-scope-picker";
  options.listAccessibilityIdentifier = "key-binding-inspector-scope-list";
  options.emptyText = QObject::tr("No applications");
  options.addAccessibilityLabel = QObject::tr("Add Application");
  options.removeAccessibilityLabel = QObject::tr("Remove Application");
  options.pickerLabelWidth = 96;
  options.listMinHeight = 72;
  options.listIdealHeight = 96;
  options.listMaxHeight = 160;
  options.applicationIcon = [](const QString&) {
    const QIcon themed = QIcon::fromTheme("application-x-executable");
    // An icon theme without this name gives a null icon; a fixed file is tried then.
    return themed.isNull() ? QIcon("/usr/share/icons/Adwaita/512x512/mimetypes/application-x-executable.png") : themed;
  };

  auto* filled = new ApplicationScopeDraftEditor(options);
  filled->setKind(ApplicationScopeDraftKind::only);
  filled->setAppRows({{"/usr/share/applications/firefox.desktop"}, {"/usr/share/applications/org.gnome.Terminal.desktop"},
                      {"/usr/bin/code"}});
  // Names the last of the rows just set, so the picture shows a list with a selected entry.
  filled->setSelectedApplicationRowPath(QString("/usr/bin/code"));
  shooter.shoot("scope-editor-only", filled);
  delete filled;

  auto* empty = new ApplicationScopeDraftEditor(options);
  empty->setKind(ApplicationScopeDraftKind::allBut);
  shooter.shoot("scope-editor-all-except-empty", empty);
  delete empty;

  // Changes the options for the last editor only: no fixed label width, and kind titles from
  // title(). The two editors above were made before this.
  options.pickerLabelWidth.reset();
  options.kindTitle = [](ApplicationScopeDraftKind kind) { return title(kind); };
  // No kind is set, so this picture shows the one a new editor starts with.
  auto* all = new ApplicationScopeDraftEditor(options);
  shooter.shoot("scope-editor-all", all);
  delete all;
}

}  // namespace

// The application object comes first because palettes, icons and widgets depend on it. The look
// and icon theme follow before any widget exists, so each picture is drawn with them.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  screenshots::useFusionLook();
  QIcon::setThemeName(QStringLiteral("Adwaita"));
  const QDir folder = screenshots::outputFolder(argc, argv);
  const QPalette light = withLinks(screenshots::lightPalette(), QColor(0x1F, 0x6F, 0xEB));
  const QPalette dark = withLinks(screenshots::darkPalette(), QColor(0x5A, 0x9C, 0xFF));
  screenshots::forEachAppearance(
      [&](const QString& appearance) {
        // Made anew for each call, because the appearance becomes part of the file names.
        Shooter shooter{folder, appearance};
        everyVisibleKind(shooter);
        editorStates(shooter);
        scopeEditors(shooter);
      },
      light, dark);
  return 0;
}
