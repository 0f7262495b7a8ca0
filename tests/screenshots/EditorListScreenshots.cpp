// Renders the key-bindings table (with findings and badges), its empty
// states, a findings popover and the outline (expanded, collapsed, renaming
// a group), light and dark, to PNG files for review.
// Usage: screenshots_editor_list <output folder>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include "SampleRows.h"
#include "ScreenshotKit.h"
#include "editor/KeyBindingDerivations.h"
#include "editor/list/FindingViews.h"
#include "editor/list/KeyBindingTreeView.h"
#include "editor/list/CustomizableKeyBindingsTable.h"
#include "editor/list/EmptyKeyBindingsView.h"
#include "editor/list/NoKeyBindingFilterResultsView.h"
#include "editor/list/ListViewKit.h"
#include "ui/RoundedCard.h"

using namespace editor;

namespace {

// Key codes of the default layout.
constexpr int kS = 1, kD = 2, kF = 3, kB = 11, kT = 17, kO = 31, kK = 40, kM = 46, kSpace = 49;

using screenshots::row;

// Fixture rows shared by table() and outline(). Positions matter: outline() selects rows[1], the
// terminal row, by index in this very order, so insert new rows at the end. Between them the rows
// cover shared shortcuts, a disabled row, limited scopes, one shortcut that begins another, two
// kinds of leader and an HTML description.
std::vector<FlatKeysAndActionRow> sampleRows() {
  const QString firefox = "/usr/share/applications/firefox.desktop";
  const QString terminal = "/usr/share/applications/org.gnome.Terminal.desktop";
  const QString code = "/usr/share/applications/code.desktop";
  std::vector<FlatKeysAndActionRow> rows;
  rows.push_back(row({kO, kF}, Action::Kind::OpenApp{firefox, false, std::nullopt, std::nullopt}));
  rows.push_back(row({kO, kT}, Action::Kind::OpenApp{terminal, true, QString("--tab"), true}));
  auto docs = row({kO, kD}, Action::Kind::OpenURL{"https://docs.example.org", std::nullopt, std::nullopt, std::nullopt});
  // This row, the next one and the disabled one all use O then D, so the findings have overlapping
  // shortcuts to report. Here the scope is narrowed to three applications, while the row after it
  // sets no scope of its own.
  docs.applicationScope = ApplicationScope::only({firefox, code, terminal});
  rows.push_back(docs);
  auto clash = row({kO, kD}, Action::Kind::RunShellCommand{"make docs"}, LeaderKey::hold(kSpace, true),
                   QString("Build the documentation"));
  rows.push_back(clash);
  auto old = row({kO, kD}, Action::Kind::Sleep{});
  old.enabled = false;
  rows.push_back(old);
  // M on its own runs an action and is also the first key of the M, S row below. That overlap is
  // what gives the prefix findings something to show, so keep the two rows together.
  auto branch = row({kM}, Action::Kind::RunShellCommand{"pactl set-sink-mute @DEFAULT_SINK@ toggle"});
  branch.holdContinuationIndexAfterAction = -1;
  rows.push_back(branch);
  auto longer = row({kM, kS}, Action::Kind::RunShellCommand{"pactl set-sink-volume @DEFAULT_SINK@ -5%"});
  longer.applicationScope = ApplicationScope::allBut({code});
  rows.push_back(longer);
  rows.push_back(row({kK}, Action::Kind::SwitchWindow{}, LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option))));
  rows.push_back(row({kB}, Action::Kind::OpenFolder{"/home/user/Downloads", std::nullopt},
                     LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option))));
  // A description in HTML: rich text on one line, the rest after an ellipsis.
  rows.push_back(row({kT}, Action::Kind::RunShellCommand{"notify-send tea"}, LeaderKey::hold(kSpace, true),
                     QString("<b>Tea</b> timer <i>(four minutes)</i><br>then a notification")));
  return rows;
}

// Carries what every picture needs: the output folder and the appearance, which becomes the last
// part of the file name so that the light and dark passes do not overwrite each other. One method
// draws at a given size, the other lets the content decide its height.
struct Shooter {
  QDir folder;
  QString appearance;

  void shoot(const QString& name, QWidget* content, QSize size) {
    // The callback makes an outline lay itself out at once; for other widgets the cast gives null
    // and nothing happens. This lets tables, empty states and outlines share one method.
    screenshots::saveFramed(folder.filePath(name + "-" + appearance + ".png"), content, size, [content] {
      if (auto* tree = dynamic_cast<KeyBindingTreeView*>(content)) tree->layoutNow();
    });
  }
  // For popover content, whose height depends on how its text wraps. The frame lives on the stack
  // and becomes the content's parent through the layout, so it deletes the content on return: pass
  // a widget made with new, and do not use it afterwards.
  void shootFitted(const QString& name, QWidget* content, int width) {
    QWidget frame;
    // Lets show() run the usual polishing and layout without a window appearing on the desktop.
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(content);
    // The width is fixed before adjustSize(), so the height is worked out for text wrapped at this
    // width. In the other order the frame could keep a height that suits a different width.
    frame.setFixedWidth(width);
    frame.show();
    frame.adjustSize();
    QCoreApplication::processEvents();
    frame.grab().save(folder.filePath(name + "-" + appearance + ".png"));
  }
};

// Both the table and the outline take their findings from here, so the two sets of pictures agree
// about the same rows. Only the outline passes groups.
KeyBindingDerivations derive(const std::vector<FlatKeysAndActionRow>& rows, const std::vector<KeyBindingGroupMetadata>& groups = {}) {
  return KeyBindingDerivations::make(rows, QString(), {KeyBindingSortDescriptor{}}, std::nullopt, groups, QString());
}

void table(Shooter& shooter) {
  const auto rows = sampleRows();
  const auto derived = derive(rows);
  KeyBindingsTableInputs inputs;
  // The derived rows are optional; without them the sample rows are used as they are. Indexes into
  // inputs.rows below therefore count in the derived list, which need not have the order of
  // sampleRows().
  inputs.rows = derived.filteredRows.value_or(rows);
  inputs.conflictsByRowID = derived.conflictsByRowID;
  inputs.holdLeaderTapBehaviorConflictsByRowID = derived.holdLeaderTapBehaviorConflictsByRowID;
  inputs.prefixActionEffectsByRowID = derived.prefixActionEffectsByRowID;
  inputs.selectedRowIDs = {inputs.rows[2].id};
  auto* table = new CustomizableKeyBindingsTable(nullptr, {});
  table->setInputs(inputs);
  // A header ignores a resize for a column it does not have, so the widths are set once the table
  // has its inputs.
  table->horizontalHeader()->resizeSection(0, 130);
  table->horizontalHeader()->resizeSection(2, 250);
  table->horizontalHeader()->resizeSection(3, 72);
  shooter.shoot("list-table", table, QSize(720, 290));

  auto* readOnly = new CustomizableKeyBindingsTable(nullptr, {});
  // The same inputs serve again with editing off and nothing selected. Rows and findings stay as
  // they were, and the popover loops below still read them.
  inputs.canEditKeyBindings = false;
  inputs.selectedRowIDs = {};
  readOnly->setInputs(inputs);
  readOnly->horizontalHeader()->resizeSection(0, 120);
  shooter.shoot("list-table-read-only", readOnly, QSize(620, 200));

  // The popovers' content, as the badges show it.
  for (const auto& r : inputs.rows) {
    // A row without findings yields an empty list here. The first row with at least two conflicts
    // is used, so the popover shows several entries, and the break keeps it to one picture. If no
    // row qualifies, no file is written.
    const auto conflicts = derived.conflictsByRowID.value(r.id);
    if (conflicts.size() >= 2) {
      shooter.shootFitted("list-conflict-popover", makeConflictPopoverContent(conflicts, {}, [] {}, {}), 400);
      break;
    }
  }
  for (const auto& r : inputs.rows) {
    const auto effects = derived.prefixActionEffectsByRowID.value(r.id);
    if (!effects.empty()) {
      shooter.shootFitted("list-prefix-popover", makePrefixActionPopoverContent(effects, [] {}, {}), 400);
      break;
    }
  }
  // Needs the third derived row to have at least one conflict, because front() on an empty list is
  // undefined. Check this after changing the sample rows or their sorting.
  const auto conflict = derived.conflictsByRowID.value(inputs.rows[2].id).front();
  auto* cards = new QWidget;
  auto* column = new QVBoxLayout(cards);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // The same conflict drawn twice, once with the flag on and a callback, once with the flag off
  // and no callbacks, so the two forms can be compared in one picture.
  column->addWidget(new ShortcutConflictRowView(conflict, true, [] {}, {}));
  column->addWidget(new ShortcutConflictRowView(conflict, false, {}, {}));
  shooter.shootFitted("list-conflict-rows", cards, 400);
}

// The callbacks do nothing because no button is pressed; they only fill the constructors'
// parameters. The last view gets no button label, unlike the one before it.
void emptyStates(Shooter& shooter) {
  shooter.shoot("list-empty", new EmptyKeyBindingsView([] {}, [] {}, true), QSize(560, 260));
  shooter.shoot("list-no-results",
                new NoKeyBindingFilterResultsView("No matching key bindings", "No key bindings match \"terminal\"",
                                                  QString("Clear Quick Filter"), [] {}),
                QSize(560, 260));
  shooter.shoot("list-no-results-scope",
                new NoKeyBindingFilterResultsView("No key bindings in this App Scope",
                                                  "Use Add to create the first key binding in Firefox.", std::nullopt,
                                                  [] {}),
                QSize(560, 220));
}

void outline(Shooter& shooter) {
  const auto rows = sampleRows();
  // Names the group under the Space leader and O, the first key of five sample rows. The renaming
  // picture below depends on it, since it looks for a node that has a name field.
  const std::vector<KeyBindingGroupMetadata> groups{{LeaderKey::hold(kSpace, true), {kO}, "Open"}};
  const auto derived = derive(rows, groups);
  // Builds a new tree for each picture from the same derivations, so selection, collapsing and
  // renaming in one cannot show up in another.
  auto make = [&](QSet<QString> collapsed, QSet<QUuid> selected) {
    KeyBindingOutlineInputs inputs;
    inputs.presentation = derived.treePresentation;
    inputs.collapsedNodeIDs = std::move(collapsed);
    inputs.conflictsByRowID = derived.conflictsByRowID;
    inputs.holdLeaderTapBehaviorConflictsByRowID = derived.holdLeaderTapBehaviorConflictsByRowID;
    inputs.prefixActionEffectsByRowID = derived.prefixActionEffectsByRowID;
    inputs.selectedRowIDs = std::move(selected);
    inputs.canEditKeyBindings = true;
    auto* tree = new KeyBindingTreeView;
    tree->setInputs(inputs);
    return tree;
  };
  shooter.shoot("outline-expanded", make({}, {rows[1].id}), QSize(520, 640));
  const auto& space = derived.treePresentation.sections.front();
  QSet<QString> collapsed;
  // Only nodes with children are collapsed. The loop covers the top level of the first section,
  // not deeper nodes.
  for (const auto& node : space.nodes) {
    if (!node.children.empty()) collapsed.insert(node.id());
  }
  shooter.shoot("outline-collapsed", make(collapsed, {}), QSize(520, 300));

  auto* renaming = make({}, {});
  // This picture needs clicks and typing between layout and grab, so it sets up its own frame
  // instead of using shoot(). The frame takes over the tree and deletes it when the function ends.
  QWidget frame;
  frame.setAttribute(Qt::WA_DontShowOnScreen);
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(renaming);
  frame.resize(520, 420);
  frame.show();
  QCoreApplication::processEvents();
  renaming->layoutNow();
  for (const auto& node : space.nodes) {
    // A node may have no row widget, or a row without a name field, so both are checked. The first
    // match is renamed and the loop stops, leaving one open editor.
    if (auto* nodeRow = renaming->nodeRow(node.id()); nodeRow && nodeRow->groupNameField()) {
      nodeRow->groupNameField()->click();
      // Events run between the click and the use of editor(), so that anything the click has
      // queued is done before the text is replaced.
      QCoreApplication::processEvents();
      nodeRow->groupNameField()->editor()->setText("Open Apps and Sites");
      break;
    }
  }
  QCoreApplication::processEvents();
  frame.grab().save(shooter.folder.filePath("outline-renaming-" + shooter.appearance + ".png"));
}

// Stand-ins for the applications' icons: a coloured tile with an initial.
QIcon sampleIcon(const QString& path) {
  // The part after the last dot of the base name: org.gnome.Terminal.desktop gives "Terminal" and
  // the letter T, while firefox.desktop gives "firefox" and F.
  const QString name = QFileInfo(path).completeBaseName().section('.', -1);
  // The hue comes from the name, so one application has the same colour in every picture of a run.
  // The remainder keeps it within 0 to 359, the range a hue may have.
  const QColor colour = QColor::fromHsv(static_cast<int>(qHash(name) % 360), 150, 220);
  QPixmap pixmap(64, 64);
  // A new pixmap has undefined contents; clearing it leaves the margin and the rounded corners
  // transparent.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
  painter.setPen(Qt::white);
  QFont font = QApplication::font();
  font.setPixelSize(34);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, name.left(1).toUpper());
  return QIcon(pixmap);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  screenshots::useFusionLook();
  const QDir folder = screenshots::outputFolder(argc, argv);
  // Set before the first widget is built, so that every picture uses the drawn tiles and not the
  // icons of the machine it runs on.
  setPathIconProvider(sampleIcon);
  screenshots::forEachAppearance([&](const QString& appearance) {
    Shooter shooter{folder, appearance};
    table(shooter);
    emptyStates(shooter);
    outline(shooter);
  });
  return 0;
}
