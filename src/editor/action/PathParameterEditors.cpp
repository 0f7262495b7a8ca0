// Open application, open file or folder, AppleScript and executable editors
// (path rows, the "When Already Active" picker and the argument editors), and
// the picker kinds: keystroke, window layout, front-application and leader-key
// information.
#include <QCheckBox>
#include <QVBoxLayout>

#include "common/KeyNames.h"
#include "editor/action/ActionDescriptionText.h"
#include "editor/action/ActionEditorWidgets.h"
#include "editor/action/ActionParameterEditor.h"
#include "model/ActionTexts.h"
#include "model/KeyCodes.h"
#include "model/WindowLayout.h"

namespace editor {

using P = ActionEditorParams;
using CK = ActionConfigurability::ConfigurationKind;

namespace {

// Builds a path row whose button asks for a path of the given kind and whose reveal action shows
// the current one. chosen runs only when a path was picked, so callers need no check for a
// cancelled dialog. The environment is captured as a pointer, and it and the owner must outlive
// the row.
PathRow* makePathRow(const QString& prefix, const QString& buttonTitle, const ui::InspectorControlOptions& options,
                     const ParameterEditorContext& context, QWidget* owner, ChooseFileKind kind,
                     std::function<void(const QString&)> chosen) {
  const ActionEditorEnvironment* env = context.environment;
  return new PathRow(
      prefix, buttonTitle, options,
      [env, owner, kind, chosen] {
        if (const auto path = chooseEditorPath(*env, kind, owner)) chosen(*path);
      },
      [env](const QString& path) { revealEditorPath(*env, path); });
}

// ---- Open application

class OpenAppEditor final : public ActionParameterEditor {
 public:
  // The controls are built once and setParams fills them. A handler copies m_record, changes one
  // member and commits the copy, so the path, the behavior and the arguments can be edited
  // independently without losing each other.
  explicit OpenAppEditor(const ParameterEditorContext& context) : m_context(context) {
    auto* stack = stackLayout(this, 6);
    m_path = makePathRow(tr("Path"), tr("Choose App"), context.paramsOptions(), context, this,
                         ChooseFileKind::application, [this](const QString& path) {
                           P::OpenApp record = m_record;
                           record.path = path;
                           m_context.commit(record);
                         });
    stack->addWidget(m_path);

    ui::InspectorControlOptions pickerOptions = context.plainOptions();
    // The second numbered control of this editor. With number 4, as the inspector's layout gives
    // for this action, the badge is the text for Ctrl and "4"; without a number the plain options
    // stay as they are.
    if (context.secondaryParamsNumber) {
      pickerOptions.badge =
          common::shortcutText(common::kCtrlModifierFlag, QString::number(*context.secondaryParamsNumber));
      pickerOptions.hintsEnabled = context.hintsActive;
    }
    m_ifRunning = new PickerRow(tr("When Already Active"),
                                QStringLiteral("key-binding-inspector-open-app-if-running-picker"), pickerOptions);
    // The enum value goes in as item data; onChoose casts it back, and setParams selects by the
    // same int.
    m_ifRunning->addItem(tr("None"), int(P::ActionIfRunning::none));
    m_ifRunning->addItem(tr("Hide"), int(P::ActionIfRunning::hideApp));
    m_ifRunning->addItem(tr("Switch to Previous App"), int(P::ActionIfRunning::switchToPreviousApp));
    m_ifRunning->onChoose = [this](const QVariant& value) {
      P::OpenApp record = m_record;
      record.actionIfRunning = P::ActionIfRunning(value.toInt());
      m_context.commit(record);
    };
    stack->addWidget(m_ifRunning);

    m_arguments = new ArgumentLinesEditor(tr("Launch arguments"),
                                          QStringLiteral("key-binding-inspector-open-app-arguments-field"),
                                          context.canEdit, [this](const QString& text) {
                                            P::OpenApp record = m_record;
                                            // The text is committed as typed; this editor doesn't
                                            // split it into arguments.
                                            record.launchArgumentsText = text;
                                            m_context.commit(record);
                                          });
    m_options = new OptionsDisclosure(tr("Options"), m_arguments);
    m_options->header()->setObjectName(QStringLiteral("key-binding-inspector-open-app-options"));
    // Whether the group is open is kept by the inspector, not in this widget. The flag is stored
    // before the refresh, so that a setParams call caused by it already reads the new value.
    m_options->onToggle = [this](bool expanded) {
      m_context.inspector->setShowsOpenAppOptions(expanded);
      m_context.refresh();
    };
    stack->addWidget(m_options);
    m_paramsTarget = m_path->row()->chooseButton();
    // The control that received the secondary badge above has to be the secondary target too.
    m_secondaryParamsTarget = m_ifRunning->picker();
  }

  void setParams(const ActionEditorParams& params) override {
    // Parameters of another kind leave the editor untouched.
    const auto* record = params.getIf<P::OpenApp>();
    if (!record) return;
    m_record = *record;
    m_path->setPath(record->path);
    // Taken again after setPath, so the target is the button the row has once the path is in
    // place.
    m_paramsTarget = m_path->row()->chooseButton();
    m_ifRunning->setValue(int(record->actionIfRunning));
    m_arguments->setText(record->launchArgumentsText);
    // Launch arguments keep the group open.
    m_options->setExpanded(m_context.inspector->showsOpenAppOptions() || !record->launchArgumentsText.isEmpty());
  }

 private:
  ParameterEditorContext m_context;
  P::OpenApp m_record;
  PathRow* m_path;
  PickerRow* m_ifRunning;
  ArgumentLinesEditor* m_arguments;
  OptionsDisclosure* m_options;
};

// ---- Open file, open folder

class OpenFileOrFolderEditor final : public ActionParameterEditor {
 public:
  // One class serves both kinds because they differ only in captions, chooser and record type.
  // folder is fixed for the editor's lifetime and decides which record commit() builds.
  OpenFileOrFolderEditor(bool folder, const ParameterEditorContext& context) : m_folder(folder), m_context(context) {
    auto* stack = stackLayout(this, 6);
    // Each row passes its new value together with the other one's current member, so choosing an
    // item keeps the application and the reverse.
    m_path = makePathRow(tr("Path"), folder ? tr("Choose Folder") : tr("Choose File"), context.paramsOptions(), context,
                         this, folder ? ChooseFileKind::folder : ChooseFileKind::file,
                         [this](const QString& path) { commit(path, m_applicationPath); });
    m_application = makePathRow(tr("Open with"), tr("Choose Application"), context.plainOptions(), context, this,
                                ChooseFileKind::application,
                                [this](const QString& application) { commit(m_itemPath, application); });
    stack->addWidget(m_path);
    stack->addWidget(m_application);
  }

  void setParams(const ActionEditorParams& params) override {
    // The type of the incoming record decides which members are read; both kinds end in the same
    // two fields, and anything else returns before the rows are touched.
    if (const auto* file = params.getIf<P::OpenFile>()) {
      m_itemPath = file->filePath;
      m_applicationPath = file->applicationPath;
    } else if (const auto* folder = params.getIf<P::OpenFolder>()) {
      m_itemPath = folder->folderPath;
      m_applicationPath = folder->applicationPath;
    } else {
      return;
    }
    m_path->setPath(m_itemPath);
    m_application->setPath(m_applicationPath);
    m_paramsTarget = m_path->row()->chooseButton();
  }

 private:
  // Builds the record type that matches the editor's kind. The application stays optional on the
  // way, so no choice is passed on as none and not as an empty path.
  void commit(const QString& path, const std::optional<QString>& application) {
    if (m_folder) {
      m_context.commit(P::OpenFolder{path, application});
    } else {
      m_context.commit(P::OpenFile{path, application});
    }
  }

  bool m_folder;
  ParameterEditorContext m_context;
  // The values last shown. They are written only in setParams, so a committed choice appears here
  // when the new parameters come back.
  QString m_itemPath;
  std::optional<QString> m_applicationPath;
  PathRow* m_path;
  PathRow* m_application;
};

// ---- AppleScript, executable

class ScriptEditor final : public ActionParameterEditor {
 public:
  // Handles both script kinds: AppleScript has a path and a note, an executable has a path and
  // arguments. The flag chooses the captions, the file chooser and the extra widgets, and later
  // the record that is committed.
  ScriptEditor(bool executable, const ParameterEditorContext& context) : m_executable(executable), m_context(context) {
    auto* stack = stackLayout(this, 6);
    m_path = makePathRow(tr("Path"), executable ? tr("Choose Executable") : tr("Choose AppleScript"),
                         context.paramsOptions(), context, this,
                         executable ? ChooseFileKind::executableFile : ChooseFileKind::appleScript,
                         [this](const QString& path) {
                           if (m_executable) {
                             // The current arguments go along with the new path, otherwise picking
                             // another executable would clear them.
                             m_context.commit(P::ExecuteFile{path, m_arguments});
                           } else {
                             m_context.commit(P::RunAppleScript{path});
                           }
                         });
    stack->addWidget(m_path);
    if (!executable) {
      // Shown for AppleScript alone, below the path and in line with the controls.
      auto* note = makeCaptionLabel(ActionDescriptionText::appleScriptUnavailableDescription(), this, std::nullopt, -0.5);
      note->setObjectName(QStringLiteral("key-binding-inspector-apple-script-unavailable-note"));
      stack->addWidget(indentedToControls(note));
    }
    if (executable) {
      // Exists only in the executable variant; the pointer stays null in the AppleScript one, so
      // code shared by both must not use it.
      m_argumentsEditor = new ArgumentLinesEditor(
          tr("Arguments"), QStringLiteral("key-binding-inspector-execute-file-arguments-field"), context.canEdit,
          [this](const QString& text) { m_context.commit(P::ExecuteFile{m_pathText, text}); });
      stack->addWidget(m_argumentsEditor);
    }
  }

  void setParams(const ActionEditorParams& params) override {
    // A script record has no arguments, so this branch sets the path text and leaves the rest
    // alone.
    if (const auto* script = params.getIf<P::RunAppleScript>()) {
      m_pathText = script->path;
    } else if (const auto* file = params.getIf<P::ExecuteFile>()) {
      m_pathText = file->path;
      m_arguments = file->argumentsText;
      // Absent arguments are shown as an empty field, but m_arguments keeps the difference.
      // Choosing a new path then passes none on as none, while an edit in the field commits a
      // present text, even an empty one.
      m_argumentsEditor->setText(file->argumentsText.value_or(QString()));
    } else {
      return;
    }
    m_path->setPath(m_pathText);
    m_paramsTarget = m_path->row()->chooseButton();
  }

 private:
  bool m_executable;
  ParameterEditorContext m_context;
  QString m_pathText;
  std::optional<QString> m_arguments;
  PathRow* m_path;
  ArgumentLinesEditor* m_argumentsEditor = nullptr;
};

// ---- Simulated keystroke

class KeystrokeEditor final : public ActionParameterEditor {
 public:
  // A key picker and four modifier boxes edit one record. As in the other editors, a handler
  // commits a changed copy of m_record, so toggling one modifier keeps the key and the other
  // three.
  explicit KeystrokeEditor(const ParameterEditorContext& context) : m_context(context) {
    auto* stack = stackLayout(this, 6);
    m_key = new PickerRow(tr("Key"), QStringLiteral("key-binding-inspector-simulated-key-picker"),
                          context.paramsOptions());
    // The key code is the item's data and the display string only its caption, so the commit
    // doesn't depend on the text.
    for (int code : availableMainKeyCodes()) m_key->addItem(displayString(code), code);
    m_key->picker()->setMaxVisibleItems(16);
    m_key->onChoose = [this](const QVariant& value) {
      P::SimulateKeystroke record = m_record;
      record.mainKeyCode = value.toInt();
      m_context.commit(record);
    };
    stack->addWidget(m_key);

    auto* boxes = new QWidget;
    auto* boxStack = stackLayout(boxes, 4);
    // Pairs a box's caption with a pointer to the member it edits. Captions and member names
    // differ: the Ctrl box edits cmd and the Super box edits control. Code that reads the record
    // must follow this pairing, not the names.
    const std::pair<QString, bool P::SimulateKeystroke::*> flags[] = {
        {common::modifierName(common::kCtrlModifierFlag), &P::SimulateKeystroke::cmd},
        {common::modifierName(common::kAltModifierFlag), &P::SimulateKeystroke::option},
        {common::modifierName(common::kShiftModifierFlag), &P::SimulateKeystroke::shift},
        {common::modifierName(common::kSuperModifierFlag), &P::SimulateKeystroke::control},
    };
    for (const auto& [title, member] : flags) {
      auto* box = new QCheckBox(title);
      box->setEnabled(context.canEdit);
      // member is copied into the handler because the loop variable is gone when the box is
      // clicked. clicked is emitted for the user's action and not for setChecked, so setParams
      // commits nothing.
      QObject::connect(box, &QCheckBox::clicked, this, [this, member = member](bool on) {
        P::SimulateKeystroke record = m_record;
        // Writes through the member pointer: for the Shift box this is record.shift = on.
        record.*member = on;
        m_context.commit(record);
      });
      // Kept so that setParams can set the boxes through the same pairing.
      m_boxes.push_back({box, member});
      boxStack->addWidget(box);
    }
    stack->addWidget(makePropertyRow(tr("Modifiers"), boxes, Qt::AlignTop));
    m_paramsTarget = m_key->picker();
  }

  void setParams(const ActionEditorParams& params) override {
    const auto* record = params.getIf<P::SimulateKeystroke>();
    if (!record) return;
    m_record = *record;
    // A key code that isn't among the picker's items is still kept in m_record and goes out again
    // when a modifier is toggled.
    m_key->setValue(record->mainKeyCode);
    for (const auto& [box, member] : m_boxes) box->setChecked(record->*member);
  }

 private:
  ParameterEditorContext m_context;
  P::SimulateKeystroke m_record;
  PickerRow* m_key;
  std::vector<std::pair<QCheckBox*, bool P::SimulateKeystroke::*>> m_boxes;
};

// ---- One picker: window layout, front-application and leader-key information

class SinglePickerEditor final : public ActionParameterEditor {
 public:
  // A generic editor for actions with a single enum parameter. record turns a chosen int into
  // parameters, value reads the int back from parameters or gives none for another kind; the two
  // must be inverse, or the picker would show something other than what was chosen. The items are
  // added by the caller through row().
  SinglePickerEditor(const QString& title, const QString& identifier, const ParameterEditorContext& context,
                     std::function<ActionEditorParams(int)> record, std::function<std::optional<int>(const ActionEditorParams&)> value)
      : m_value(std::move(value)) {
    m_row = new PickerRow(title, identifier, context.paramsOptions());
    // commit and record are held by the handler itself, so it uses neither the context reference
    // nor a member of the editor.
    m_row->onChoose = [commit = context.commit, record = std::move(record)](const QVariant& chosen) {
      commit(record(chosen.toInt()));
    };
    stackLayout(this, 0)->addWidget(m_row);
    m_paramsTarget = m_row->picker();
  }
  PickerRow* row() const { return m_row; }
  void setParams(const ActionEditorParams& params) override {
    // With no value the picker keeps its current item.
    if (const auto value = m_value(params)) m_row->setValue(*value);
  }

 private:
  std::function<std::optional<int>(const ActionEditorParams&)> m_value;
  PickerRow* m_row;
};

}  // namespace

// The bool arguments pick the variant of a shared class: true means folder for the one and
// executable for the other. Kinds not handled here give null, so the caller has to check before
// using the result, and it takes ownership of the new editor.
ActionParameterEditor* makePathKindEditor(CK kind, const ParameterEditorContext& context) {
  switch (kind) {
    case CK::openApp: return new OpenAppEditor(context);
    case CK::openFile: return new OpenFileOrFolderEditor(false, context);
    case CK::openFolder: return new OpenFileOrFolderEditor(true, context);
    case CK::runAppleScript: return new ScriptEditor(false, context);
    case CK::executeFile: return new ScriptEditor(true, context);
    default: return nullptr;
  }
}

// Works like makePathKindEditor, with null for kinds it doesn't handle. The single-picker cases
// supply two functions and then fill the picker; the ints used as item data must be values of the
// enum the first function casts to.
ActionParameterEditor* makePickerKindEditor(CK kind, const ParameterEditorContext& context) {
  using Layout = Action::Kind::WindowLayoutKind;
  using AppKind = Action::Kind::GetFrontmostAppKind;
  using LeaderKind = Action::Kind::GetLeaderKeyKind;
  switch (kind) {
    case CK::simulateKeystroke: return new KeystrokeEditor(context);
    case CK::moveResizeWindow: {
      auto* editor = new SinglePickerEditor(
          QObject::tr("Layout"), QStringLiteral("key-binding-inspector-window-layout-picker"), context,
          [](int value) { return P(P::MoveResizeWindow{Layout(value)}); },
          [](const ActionEditorParams& params) -> std::optional<int> {
            if (const auto* r = params.getIf<P::MoveResizeWindow>()) return int(r->layout);
            return std::nullopt;
          });
      // The items follow allCases, so a layout added there is offered here without a change.
      for (const Layout layout : allCases<Layout>()) editor->row()->addItem(description(layout), int(layout));
      return editor;
    }
    case CK::getFrontmostApp: {
      auto* editor = new SinglePickerEditor(
          QObject::tr("Kind"), QStringLiteral("key-binding-inspector-frontmost-app-kind-picker"), context,
          [](int value) { return P(P::GetFrontmostApp{AppKind(value)}); },
          [](const ActionEditorParams& params) -> std::optional<int> {
            if (const auto* r = params.getIf<P::GetFrontmostApp>()) return int(r->appInfoKind);
            return std::nullopt;
          });
      // The order in this list is the order in the picker. Unlike the layouts, a new kind has to
      // be added here by hand to be offered.
      for (const AppKind appKind : {AppKind::bundleURL, AppKind::localizedName, AppKind::bundleIdentifier}) {
        editor->row()->addItem(description(appKind), int(appKind));
      }
      return editor;
    }
    case CK::getLeaderKey: {
      auto* editor = new SinglePickerEditor(
          QObject::tr("Kind"), QStringLiteral("key-binding-inspector-leader-key-kind-picker"), context,
          [](int value) { return P(P::GetLeaderKey{LeaderKind(value)}); },
          [](const ActionEditorParams& params) -> std::optional<int> {
            if (const auto* r = params.getIf<P::GetLeaderKey>()) return int(r->leaderKeyInfoKind);
            return std::nullopt;
          });
      // These captions are written out here instead of coming from description(), so a new kind
      // needs its own line and text.
      editor->row()->addItem(QObject::tr("Display Name"), int(LeaderKind::displayName));
      editor->row()->addItem(QObject::tr("Key Code Text"), int(LeaderKind::keyCodeText));
      return editor;
    }
    default: return nullptr;
  }
}

}  // namespace editor
