// The key-bindings table and outline with 10,000 bindings: the table's model
// reset with its first paint, the outline's full reload, and its in-place
// refresh after a selection change (each including the rows' first paint).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include "editor/KeyBindingDerivations.h"
#include "editor/list/KeyBindingTreeView.h"
#include "editor/list/CustomizableKeyBindingsTable.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/KeyCodes.h"
#include "QtBenchmarkMain.h"

using namespace editor;

namespace {

// 10,000 bindings under two leader keys: one-, two- and three-key shortcuts
// with a few duplicates, disabled rows, app scopes and assorted actions.
std::vector<FlatKeysAndActionRow> makeRows(int count, int salt = 0) {
  // The two leaders alternate by row, so rows 2k and 2k+1 start from the same key path under
  // different leaders.
  const std::vector<LeaderKey> leaders{LeaderKey::hold(49, true), LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option))};
  const auto keys = availableMainKeyCodes();
  // Maps a number to one of the first 40 key codes by its last base-40 digit, so
  // availableMainKeyCodes() must return at least 40.
  const auto key = [&keys](int i) { return keys[static_cast<size_t>(i % 40)]; };
  std::vector<FlatKeysAndActionRow> rows;
  rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    FlatKeysAndActionRow row;
    row.leaderKey = leaders[static_cast<size_t>(i % 2)];
    // salt shifts the paths along the sequence: with salt 7, row 0 starts at key(7) instead of
    // key(0).
    const int n = i / 2 + salt;
    // The limits keep these paths distinct: 40 single keys, 1,600 pairs, then triples. For n =
    // 1700 the digits are 1700 / 1600 = 1, 1700 / 40 = 42, which wraps to 2, and 1700 % 40 = 20,
    // giving keys[1], keys[2], keys[20].
    row.keys = n < 40 ? std::vector<int>{key(n)} : n < 1640 ? std::vector<int>{key(n / 40), key(n)}
                                                              : std::vector<int>{key(n / 1600), key(n / 40), key(n)};
    // Going back two rows keeps the same leader, so the copy is a real duplicate: row 97 takes the
    // keys of row 95, both under leaders[1].
    if (i % 97 == 0 && i > 0) row.keys = rows[static_cast<size_t>(i - 2)].keys;
    row.enabled = i % 10 != 0;
    // A multiple of 5 modulo 20 is 0, 5, 10 or 15, so four applications share these scopes. The
    // disabled rows, at multiples of 10, are scoped too.
    if (i % 5 == 0) row.applicationScope = ApplicationScope::only({QStringLiteral("/usr/share/applications/app%1.desktop").arg(i % 20)});
    switch (i % 3) {
      case 0: row.action = Action(Action::Kind::OpenApp{QStringLiteral("/usr/share/applications/app%1.desktop").arg(i % 50), i % 4 == 0, {}, {}}); break;
      case 1: row.action = Action(Action::Kind::OpenURL{QStringLiteral("https://example.com/page/%1").arg(i), {}, {}, {}}); break;
      default: row.action = Action(Action::Kind::RunShellCommand{QStringLiteral("echo %1").arg(i)}); break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Callers run this pass ahead of their timed loops, so its cost stays out of the results.
KeyBindingDerivations derive(const std::vector<FlatKeysAndActionRow>& rows) {
  return KeyBindingDerivations::make(rows, QString(), {KeyBindingSortDescriptor{}}, std::nullopt, {}, QString());
}

// Leaves selectedRowIDs at its default; the refresh benchmark fills it in for each iteration.
KeyBindingOutlineInputs outlineInputs(const KeyBindingDerivations& derived) {
  KeyBindingOutlineInputs inputs;
  inputs.presentation = derived.treePresentation;
  inputs.conflictsByRowID = derived.conflictsByRowID;
  inputs.holdLeaderTapBehaviorConflictsByRowID = derived.holdLeaderTapBehaviorConflictsByRowID;
  inputs.prefixActionEffectsByRowID = derived.prefixActionEffectsByRowID;
  inputs.canEditKeyBindings = true;
  return inputs;
}

void BM_TableModelResetAndFirstPaint(benchmark::State& state) {
  const auto rows = makeRows(10000);
  const auto derived = derive(rows);
  KeyBindingsTableInputs a;
  a.rows = *derived.filteredRows;
  a.conflictsByRowID = derived.conflictsByRowID;
  a.prefixActionEffectsByRowID = derived.prefixActionEffectsByRowID;
  // The conflicts and effects are keyed by row id, not position, so the copied maps still fit once
  // b's rows are reversed.
  KeyBindingsTableInputs b = a;
  auto& reversed = b.rows.edit();  // b's own copy: a keeps its order
  std::reverse(reversed.begin(), reversed.end());
  CustomizableKeyBindingsTable table(nullptr, {});
  table.resize(900, 700);
  table.show();
  QPixmap target(table.size());
  bool flip = false;
  for (auto _ : state) {
    table.setInputs(flip ? a : b);  // a different order: a model reset
    // Paints straight into the pixmap, which puts the painting inside the timed iteration instead
    // of leaving it to the event loop.
    table.render(&target);
    flip = !flip;
  }
}
BENCHMARK(BM_TableModelResetAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_OutlineFullReload(benchmark::State& state) {
  const auto one = outlineInputs(derive(makeRows(10000)));
  const auto other = outlineInputs(derive(makeRows(10000, 7)));
  KeyBindingTreeView view;
  view.resize(600, 800);
  view.show();
  QPixmap target(view.size());
  bool flip = false;
  for (auto _ : state) {
    view.setInputs(flip ? one : other);  // another structure: a full reload
    view.render(&target);
    flip = !flip;
  }
  // Checks the path taken by the last setInputs() and reports an error if it was another one, so a
  // timing of the wrong work is not taken for a reload.
  if (view.coordinator().lastRoad() != KeyBindingOutlineCoordinator::Road::fullReload) state.SkipWithError("not a reload");
}
BENCHMARK(BM_OutlineFullReload)->Unit(benchmark::kMillisecond);

void BM_OutlineRefreshAfterSelectionChange(benchmark::State& state) {
  const auto rows = makeRows(10000);
  auto inputs = outlineInputs(derive(rows));
  KeyBindingTreeView view;
  view.resize(600, 800);
  view.show();
  // The first load happens here, untimed, so the loop measures just the selection changes that
  // follow.
  view.setInputs(inputs);
  QPixmap target(view.size());
  // Bindings on screen, so the selection changes without scrolling.
  std::vector<QUuid> shown;
  for (int row = 0; row < 12; ++row) {
    if (const auto* node = view.itemAtRow(row) ? view.itemAtRow(row)->nodeContent() : nullptr) {
      for (const auto& item : node->node.actions) shown.push_back(item.row.id);
    }
  }
  // Two bindings are needed for the selection to change between iterations. An error set before
  // the loop makes it run zero times, so the modulo below is not reached with an empty list.
  if (shown.size() < 2) state.SkipWithError("no bindings on screen");
  int i = 0;
  for (auto _ : state) {
    inputs.selectedRowIDs = {shown[static_cast<size_t>(i++) % shown.size()]};
    view.setInputs(inputs);
    view.render(&target);
  }
  if (view.coordinator().lastRoad() != KeyBindingOutlineCoordinator::Road::refresh) state.SkipWithError("not a refresh");
}
BENCHMARK(BM_OutlineRefreshAfterSelectionChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. A non-empty
  // value from the environment is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  return runBenchmarks(argc, argv);
}
