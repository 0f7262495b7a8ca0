/*
 * Turns binding rows into the items the hint window draws: either one level sorted by key name, or
 * search results gathered from whole trees. HintRow data becomes HintWindowRow records through
 * makeRow, and HintViewModel wraps them in list items kept in m_cachedDisplayItems. A search reads
 * a second cache, m_searchIndex, so a changed query only filters prepared text. A setter that
 * affects the list drops the caches it makes stale first and calls refreshHostedView last, because
 * the refresh callback may read displayItems at once. No lock guards this state, so calls on one
 * HintViewModel must not overlap.
 */
#include "hint/HintDisplayModel.h"

#include <QLocale>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "common/KeyNames.h"
#include "common/Overloaded.h"
#include "hint/HintText.h"
#include "hint/HintTranslation.h"
#include "model/KeyCodes.h"

QString continuationText(int subrowCount) {
  // One has its own translatable sentence. Other counts are written with the default locale's
  // digits and grouping, so 1200 reads "1,200" under US English.
  if (subrowCount == 1) return HintTranslation::tr("continues to 1 shortcut");
  return HintTranslation::tr("continues to %1 shortcuts").arg(QLocale().toString(subrowCount));
}

QString HintWindowRow::classicHintText() const {
  // The row's own hint wins, then the group's name, then the count. A row with 4 subrows and
  // neither hint nor name reads "continues to 4 shortcuts"; a leaf without a hint gives an empty
  // string.
  if (!hint.isEmpty()) return hint;
  if (subrowCount > 0) {
    if (groupName && !groupName->isEmpty()) return *groupName;
    return continuationText(subrowCount);
  }
  return hint;
}

QString HintWindowListItem::identity() const {
  // The prefix keeps a row and a separator apart even when the row's id equals the separator's
  // name.
  return std::visit(
      common::Overloaded{
          [](const std::shared_ptr<const HintWindowRow>& row) { return QStringLiteral("row-") + row->id; },
          [](const Separator& separator) { return QStringLiteral("separator-") + separator.name; }},
      value);
}

bool HintWindowListItem::operator==(const HintWindowListItem& other) const {
  if (const auto* mine = row()) {
    const auto* theirs = other.row();
    // Rows taken from the same search index share one object, so the pointer test settles most
    // repeats without comparing every field. If the other item is a separator, theirs is null and
    // the result is false.
    return theirs && (mine == theirs || *mine == *theirs);
  }
  return other.separator() && *separator() == *other.separator();
}

namespace {
// Key codes of the keys the search footer names.
constexpr int kReturnKeyCode = KeyCodes::returnKey;
constexpr int kDownArrowKeyCode = KeyCodes::downArrow;
constexpr int kUpArrowKeyCode = KeyCodes::upArrow;
}  // namespace

std::vector<HintSearchShortcutEntry> hintSearchShortcutEntries() {
  const QString enter = displayString(kReturnKeyCode);
  return {{QString::fromUtf8("\u2191\u2193"), HintTranslation::tr("Select")},
          {enter, HintTranslation::tr("Run")},
          {common::shortcutText(common::kCtrlModifierFlag, enter), HintTranslation::tr("Edit")}};
}

QString hintSearchShortcutBarAccessibilityLabel() {
  const QString enter = displayString(kReturnKeyCode);
  // The four texts go in with a single arg call, which replaces all markers in one pass: a key
  // name that held a percent sign and a digit would not be taken for a marker.
  return HintTranslation::tr("Use %1 or %2 to select, %3 to run, or %4 to edit.")
      .arg(displayString(kUpArrowKeyCode), displayString(kDownArrowKeyCode), enter,
           common::shortcutText(common::kCtrlModifierFlag, enter));
}

namespace HintDisplay {

std::optional<QString> childPreviewLabel(const HintRow& row) {
  const QString hint = row.hint().value_or(QString());
  if (!hint.isEmpty()) {
    // The size counts UTF-16 units. A hint of 12 is shown whole, while one of 13 becomes its first
    // 12 plus the ellipsis.
    if (hint.size() <= 12) return hint;
    return hint.left(12) + QChar(0x2026);
  }
  if (row.subrowCount() > 0) return QString(QChar(0x2026));
  return std::nullopt;
}

std::vector<HintChildPreview> childPreviews(const HintRowList& subrows) {
  std::vector<HintChildPreview> out;
  // The limit picks the first three subrows before rows without a key are dropped, so the result
  // can hold fewer than three previews even when more subrows follow.
  const size_t n = std::min<size_t>(3, subrows.size());
  for (size_t i = 0; i < n; ++i) {
    const HintRow& row = *subrows[i];
    const auto keyCode = row.keyCode();
    if (!keyCode) continue;  // skipped, not replaced by a later subrow
    HintChildPreview preview;
    preview.id = *keyCode;
    preview.keyName = keyNameOrUnknown(*keyCode);
    preview.icon = row.targetApplicationIcon();
    // The icon takes the label's place, so a preview never carries both.
    if (!preview.icon) preview.label = childPreviewLabel(row);
    out.push_back(std::move(preview));
  }
  return out;
}

namespace {

// Builds the record for both the normal list and search. The key path is consumed: its strings are
// moved out, so a caller that needs them, for search text say, must read them before this call.
HintWindowRow makeRow(const HintRow& row, int keyCode, HintDisplayKeyPath&& path, std::optional<int> selectedKeyCode,
                      bool withPreviews) {
  HintWindowRow out;
  out.id = std::move(path.id);
  out.keyName = std::move(path.keyName);
  out.keyTokens = std::move(path.keyTokens);
  out.hint = row.hint().value_or(QString());
  out.targetApplicationIcon = row.targetApplicationIcon();
  out.targetApplicationPath = row.targetApplicationPath();
  out.accessorySystemImageName = row.hintAccessorySystemImageName();
  out.accessoryHelpText = row.hintAccessoryHelpText();
  out.statusSystemImageName = row.hintStatusSystemImageName();
  out.statusLabel = row.hintStatusLabel();
  out.statusHelpText = row.hintStatusHelpText();
  out.textColor = row.hintTextColor();
  out.isBold = row.hintTextFontBold();
  out.isSelected = selectedKeyCode && *selectedKeyCode == keyCode;
  out.groupName = row.hintGroupName();
  if (withPreviews) {
    // Subrows are built on demand, so the list is fetched once for both the count and the
    // previews. Without previews the count alone is asked for and no list is built.
    const HintRowList subrows = row.subrows();
    out.subrowCount = static_cast<int>(subrows.size());
    out.childPreviews = childPreviews(subrows);
  } else {
    out.subrowCount = row.subrowCount();
  }
  // Counted against the three preview slots, not the previews made: 5 subrows give 2 hidden, even
  // if one of the first three had no key. With 3 or fewer the result is 0.
  out.hiddenChildPreviewCount = std::max(0, out.subrowCount - 3);
  return out;
}

void appendLine(QString& text, const std::optional<QString>& line) {
  // A missing text adds nothing, not even the line break, whereas a present but empty one adds an
  // empty line. The break keeps the end of one text from running into the start of the next.
  if (!line) return;
  text += QLatin1Char('\n');
  text += *line;
}

// Every row under `rows` with a key, depth first and in order, with a stack
// of its own (lists nest one level per key): `visit(row, keyCode)` runs with
// the row's whole key path in `path`. A row without a key is passed by with
// everything below it.
template <class Visit>
void walkRows(const HintRowList& rows, std::vector<int>& path, Visit&& visit) {
  struct Level {
    HintRowList owned;          // subrows, built on demand
    const HintRowList* top;     // the top list, not copied
    size_t next;
    // Chosen anew at each call: a stored pointer to the level's own list would go stale when the
    // stack grows and moves its levels.
    const HintRowList& rows() const { return top ? *top : owned; }
  };
  std::vector<Level> levels;
  levels.push_back({{}, &rows, 0});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.rows().size()) {
      levels.pop_back();
      if (!levels.empty()) path.pop_back();  // the key of the row whose subrows these were
      continue;
    }
    // The index moves on before the subrows are entered, so the walk resumes at the next sibling.
    // The shared pointer is a copy and does not depend on the level, whose reference may dangle
    // once another level is pushed.
    const std::shared_ptr<const HintRow> row = level.rows()[level.next++];
    const auto keyCode = row->keyCode();
    if (!keyCode) continue;
    path.push_back(*keyCode);
    visit(*row, *keyCode);
    // The key stays on the path while the subrows are walked and is removed when their level ends,
    // even if that list turns out empty. With an empty prefix, a row 1 holding a child 2, followed
    // by a leaf 3, is visited with the paths 1, then 1 2, then 3, and the path ends as it began.
    if (row->subrowCount() > 0) {
      levels.push_back({row->subrows(), nullptr, 0});
    } else {
      path.pop_back();
    }
  }
}

void collect(const HintRowList& rows, const std::optional<LeaderKey>& leaderKey, std::vector<int>& path,
             const HintText::QueryMatcher& matcher, std::optional<int> selectedKeyCode, bool includesLeaderInKeyName,
             std::vector<HintWindowRow>& out) {
  walkRows(rows, path, [&](const HintRow& row, int keyCode) {
    // Leaves out only the row itself; the walk still enters its subrows.
    if (!row.hintCanExecute()) return;
    HintDisplayKeyPath keyPath = HintDisplayKeyPath::make(keyCode, path, leaderKey, includesLeaderInKeyName);
    // An empty query accepts the row before the search text is built. The text reads
    // keyPath.keyName, so it has to come before the move into makeRow.
    if (matcher.isEmpty() || matcher.matches(searchText(row, keyPath.keyName, path)))
      out.push_back(makeRow(row, keyCode, std::move(keyPath), selectedKeyCode, false));
  });
}

}  // namespace

std::optional<HintWindowRow> displayRow(const HintRow& row, const std::vector<int>& keyPath,
                                        std::optional<int> selectedKeyCode, const std::optional<LeaderKey>& leaderKey,
                                        bool includesLeaderInKeyName) {
  const auto keyCode = row.keyCode();
  if (!keyCode) return std::nullopt;
  // The search walk passes a path that already ends in this row's key, while the normal list
  // passes an empty one. That emptiness is what turns the previews on.
  return makeRow(row, *keyCode, HintDisplayKeyPath::make(*keyCode, keyPath, leaderKey, includesLeaderInKeyName),
                 selectedKeyCode, keyPath.empty());
}

QString searchText(const HintRow& row, const QString& keyName, const std::vector<int>& keyPath) {
  QString text = keyName;
  text += QLatin1Char('\n');
  // The path becomes one line with single spaces between the key names. An empty path leaves that
  // line empty.
  for (size_t i = 0; i < keyPath.size(); ++i) {
    if (i > 0) text += QLatin1Char(' ');
    text += displayString(keyPath[i]);
  }
  appendLine(text, row.hint());
  appendLine(text, row.hintGroupName());
  appendLine(text, row.targetApplicationPath());
  appendLine(text, row.hintAccessoryHelpText());
  appendLine(text, row.hintStatusLabel());
  appendLine(text, row.hintStatusHelpText());
  return text;
}

std::vector<HintWindowRow> searchRows(const HintRowList& rows, const std::optional<LeaderKey>& leaderKey,
                                      const std::vector<int>& prefix, const QString& query,
                                      std::optional<int> selectedKeyCode, bool includesLeaderInKeyName) {
  const HintText::QueryMatcher matcher(query);
  std::vector<HintWindowRow> out;
  // The walk starts from the typed keys, so each result carries its full path from the leader on.
  // Results stay in walk order; sorting is left to the caller.
  std::vector<int> path = prefix;
  collect(rows, leaderKey, path, matcher, selectedKeyCode, includesLeaderInKeyName, out);
  return out;
}

void sortByKeyName(std::vector<HintWindowRow>& rows) {
  std::vector<std::pair<QString, size_t>> keys;
  keys.reserve(rows.size());
  // The sort key is computed once per row, not at every comparison, and travels with the row's old
  // index. Rows named B, A give the pairs (B,0), (A,1), which sort to (A,1), (B,0). Each index
  // occurs once, so no row is moved from twice below.
  for (size_t i = 0; i < rows.size(); ++i) keys.emplace_back(HintText::sortKey(rows[i].keyName), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return HintText::codePointLess(a.first, b.first); });
  std::vector<HintWindowRow> sorted;
  sorted.reserve(rows.size());
  for (const auto& entry : keys) sorted.push_back(std::move(rows[entry.second]));
  rows = std::move(sorted);
}

}  // namespace HintDisplay

HintViewModel::HintViewModel(Dependencies dependencies) : m_d(std::move(dependencies)) {}

HintViewModel::~HintViewModel() {
  *m_alive = false;
  // The pending timer's callback refers to this object. Should it run all the same, the flag
  // cleared above makes it return before it touches a member.
  if (m_selectionClearTimer && m_d.scheduler) m_d.scheduler->cancel(*m_selectionClearTimer);
}

const HintRowList& HintViewModel::hintList() {
  // The root rows are copied at the first use. A later assignment to rootHintList does not show
  // here; setHintList is the way to replace the rows.
  if (!m_hintList) m_hintList = rootHintList;
  return *m_hintList;
}

void HintViewModel::setHintList(HintRowList list) {
  m_hintList = std::move(list);
  m_searchIndex.reset();
  m_cachedDisplayItems.reset();
  // A flash belongs to a key of the old level. Left alone, it would light up a row of the new
  // level that has the same key code.
  clearSelectionFlash();
  refreshHostedView();
}

void HintViewModel::setContextLeaderKey(std::optional<LeaderKey> leaderKey) {
  m_contextLeaderKey = std::move(leaderKey);
  // The leader is worked into the names and search texts of the indexed rows, so they cannot be
  // reused. The typed keys, set below, are part of them in the same way.
  m_searchIndex.reset();
  m_cachedDisplayItems.reset();
  refreshHostedView();
}

void HintViewModel::setContextKeyCodes(std::vector<int> keyCodes) {
  m_contextKeyCodes = std::move(keyCodes);
  m_searchIndex.reset();
  m_cachedDisplayItems.reset();
  refreshHostedView();
}

void HintViewModel::setSearchQuery(std::optional<QString> query) {
  m_searchQuery = std::move(query);
  // The index does not depend on the query and is kept; only the filtered list is dropped.
  m_cachedDisplayItems.reset();
  refreshHostedView();
}

void HintViewModel::setSelectedSearchResultIndex(std::optional<int> index) {
  m_selectedSearchResultIndex = index;
  m_cachedDisplayItems.reset();
  refreshHostedView();
}

void HintViewModel::setTapTimeoutPresentation(std::optional<HintTapTimeoutPresentation> presentation) {
  // Compared before the move, which would leave nothing to compare. The countdown is not part of
  // the list items, so the cached list stays, and an equal value causes no redraw.
  const bool changed = presentation != m_tapTimeoutPresentation;
  m_tapTimeoutPresentation = std::move(presentation);
  if (changed) refreshHostedView();
}

const std::vector<HintWindowListItem>& HintViewModel::displayItems() {
  // The returned reference points into the cache and lasts only until the next setter, selectRow
  // or clearSelectionFlash call drops it.
  if (m_cachedDisplayItems) return *m_cachedDisplayItems;
  // The presence of a query decides, not its content: an empty query still shows the search list.
  if (m_searchQuery) {
    m_cachedDisplayItems = searchItems(*m_searchQuery, m_flash.selectedKeyCode);
    return *m_cachedDisplayItems;
  }
  std::vector<HintWindowRow> rows;
  const HintRowList& list = hintList();
  rows.reserve(list.size());
  for (const auto& row : list) {
    if (auto display = HintDisplay::displayRow(*row, {}, m_flash.selectedKeyCode, std::nullopt, false))
      rows.push_back(std::move(*display));
  }
  HintDisplay::sortByKeyName(rows);
  std::vector<HintWindowListItem> items;
  items.reserve(rows.size());
  for (auto& row : rows) items.push_back(HintWindowListItem::row(std::move(row)));
  m_cachedDisplayItems = std::move(items);
  return *m_cachedDisplayItems;
}

std::vector<HintWindowRow> HintViewModel::displayRows() {
  std::vector<HintWindowRow> out;
  for (const auto& item : displayItems()) {
    // Separators are left out, so during a search the positions here agree with the selected
    // result index.
    if (const auto* row = item.row()) out.push_back(*row);
  }
  return out;
}

int HintViewModel::displaySeparatorCount() {
  const auto& items = displayItems();
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const auto& item) { return item.separator(); }));
}

int HintViewModel::displaySecondLineRowCount() {
  // Answered before the items are built. Search rows add nothing to the count below either, since
  // they have no child previews.
  if (usesClassicLayout()) return 0;
  const auto& items = displayItems();
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const HintWindowListItem& item) {
    const auto* row = item.row();
    return row && row->hasSecondLine();
  }));
}

// A cheap fingerprint of the top rows by address, used to notice replaced lists. The null marks
// make one root with rows a, b (null a b) differ from two roots with one row each (null a null b).
std::vector<const HintRow*> HintViewModel::globalRootIdentity() const {
  std::vector<const HintRow*> identity;
  for (const HintLeaderRoot& root : globalRootHintLists) {
    identity.push_back(nullptr);  // marks where each root begins
    for (const auto& row : root.rows) identity.push_back(row.get());
  }
  return identity;
}

namespace {

void collectEntries(const HintRowList& rows, const std::optional<LeaderKey>& leaderKey, std::vector<int>& path,
                    bool includesLeaderInKeyName, std::vector<std::pair<QString, QString>>& sortKeys,
                    std::vector<std::pair<HintWindowRow, QString>>& out) {
  HintDisplay::walkRows(rows, path, [&](const HintRow& row, int) {
    if (!row.hintCanExecute()) return;
    // Always has a value here, because walkRows visits only rows that have a key.
    auto row_ = HintDisplay::displayRow(row, path, std::nullopt, leaderKey, includesLeaderInKeyName);
    // Folded once here, so a query needs no folding of the rows. Both this text and the sort key
    // are taken before the row is moved into out, and entry i of sortKeys belongs to entry i of
    // out.
    QString text = HintDisplay::searchText(row, row_->keyName, path).toCaseFolded();
    sortKeys.emplace_back(HintText::sortKey(row_->keyName), row_->id);
    out.emplace_back(std::move(*row_), std::move(text));
  });
}

}  // namespace

const HintViewModel::SearchIndex& HintViewModel::searchIndex() {
  auto identity = globalRootIdentity();
  // Changes to the local part reset the index in their setters. The global lists are a plain field
  // without a setter, so they are compared at every use.
  if (m_searchIndex && m_searchIndex->globalRoots == identity) return *m_searchIndex;

  // Entries in walk order, then stably sorted by key name: filtering a sorted
  // list keeps it sorted, so each query only filters.
  auto build = [](std::vector<std::pair<QString, QString>>& keys, std::vector<std::pair<HintWindowRow, QString>>& rows) {
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted instead of rows, which leaves keys and rows paired by position. Stability
    // keeps bindings with equal key names in walk order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return HintText::codePointLess(keys[a].first, keys[b].first); });
    std::vector<SearchEntry> entries;
    entries.reserve(rows.size());
    for (size_t i : order)
      entries.push_back({std::make_shared<const HintWindowRow>(std::move(rows[i].first)), std::move(rows[i].second), -1});
    return entries;
  };

  SearchIndex index;
  index.globalRoots = std::move(identity);
  {
    std::vector<std::pair<QString, QString>> keys;
    std::vector<std::pair<HintWindowRow, QString>> rows;
    std::vector<int> path = m_contextKeyCodes;
    collectEntries(hintList(), m_contextLeaderKey, path, false, keys, rows);
    index.local = build(keys, rows);
  }
  {
    std::vector<std::pair<QString, QString>> keys;
    std::vector<std::pair<HintWindowRow, QString>> rows;
    for (const HintLeaderRoot& root : globalRootHintLists) {
      // Each leader starts with an empty path, and its name is included, unlike the local part,
      // which starts from the typed keys.
      std::vector<int> path;
      collectEntries(root.rows, root.leaderKey, path, true, keys, rows);
    }
    index.global = build(keys, rows);
  }
  QHash<QString, int> localById;
  localById.reserve(static_cast<qsizetype>(index.local.size()));
  for (size_t i = 0; i < index.local.size(); ++i) localById.insert(index.local[i].row->id, static_cast<int>(i));
  // Equal ids mean the same binding reached from both sides; -1 marks a global entry with no local
  // counterpart.
  for (auto& entry : index.global) entry.localTwin = localById.value(entry.row->id, -1);
  m_searchIndex = std::move(index);
  return *m_searchIndex;
}

std::vector<HintWindowListItem> HintViewModel::searchItems(const QString& query, std::optional<int>) {
  const SearchIndex& index = searchIndex();
  const HintText::QueryMatcher matcher(query);
  std::vector<char> localMatched(index.local.size(), 0);
  std::vector<HintWindowListItem> items;
  items.reserve(index.local.size() + index.global.size() + 1);
  int position = 0;
  auto append = [&](const SearchEntry& entry) {
    // The position counts rows only. With 2 local results, index 2 selects the first global row
    // although the separator stands between them.
    if (m_selectedSearchResultIndex && *m_selectedSearchResultIndex == position) {
      // The index row is shared with later lists, so the selection is set on a copy.
      HintWindowRow selected = *entry.row;
      selected.isSelected = true;
      items.push_back(HintWindowListItem::row(std::move(selected)));
    } else {
      items.push_back({entry.row});  // index rows are never selected
    }
    ++position;
  };
  for (size_t i = 0; i < index.local.size(); ++i) {
    if (!matcher.matchesFolded(index.local[i].searchText)) continue;
    localMatched[i] = 1;
    append(index.local[i]);
  }
  const size_t localCount = items.size();
  bool separated = false;
  for (const SearchEntry& entry : index.global) {
    // A binding already listed below the typed keys is not repeated.
    if (entry.localTwin >= 0 && localMatched[static_cast<size_t>(entry.localTwin)]) continue;
    // A twin whose local entry did not match is still tried, since its text also names the leader
    // and may match where the local one did not.
    if (!matcher.matchesFolded(entry.searchText)) continue;
    // Added just before the first global row, so a separator never stands first or last in the
    // list.
    if (!separated && localCount > 0) {
      items.push_back({HintWindowListItem::Separator{QString::fromLatin1(kHintSearchGlobalResultsSeparator)}});
      separated = true;
    }
    append(entry);
  }
  return items;
}

void HintViewModel::selectRow(int keyCode) {
  if (m_selectionClearTimer && m_d.scheduler) m_d.scheduler->cancel(*m_selectionClearTimer);
  m_selectionClearTimer.reset();
  ++m_flash.generation;
  m_flash.selectedKeyCode = keyCode;
  m_cachedDisplayItems.reset();
  refreshHostedView();
  // Without a scheduler the highlight stays until another key is selected or the flash is cleared.
  if (!m_d.scheduler) return;
  const qint64 generation = m_flash.generation;
  std::weak_ptr<bool> alive = m_alive;
  m_selectionClearTimer = m_d.scheduler->schedule(kSelectionFlashDuration, [this, alive, generation] {
    const auto living = alive.lock();
    // The object's life is checked before any member is read. The generation turns away a callback
    // that outlived its flash: if a second press raises it from 1 to 2, the first timer finds 2
    // and leaves the second flash its full time.
    if (!living || !*living || m_flash.generation != generation) return;
    m_flash.selectedKeyCode.reset();
    m_cachedDisplayItems.reset();
    m_selectionClearTimer.reset();
    refreshHostedView();
  });
}

void HintViewModel::clearSelectionFlash() {
  if (m_selectionClearTimer && m_d.scheduler) m_d.scheduler->cancel(*m_selectionClearTimer);
  m_selectionClearTimer.reset();
  // Raised even when no timer is pending, so a callback already on its way finds its number out of
  // date. The caller has to refresh afterwards, as setHintList does.
  ++m_flash.generation;
  m_flash.selectedKeyCode.reset();
  m_cachedDisplayItems.reset();
}
