#include "hint/HintDisplayModel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSet>
#include <algorithm>

#include "common/Overloaded.h"
#include "hint/HintText.h"
#include "model/KeyCodes.h"

QString continuationText(int subrowCount) {
  if (subrowCount == 1) return QCoreApplication::translate("HintWindow", "continues to 1 shortcut");
  return QCoreApplication::translate("HintWindow", "continues to %1 shortcuts").arg(QLocale().toString(subrowCount));
}

QString HintWindowRow::classicHintText() const {
  if (!hint.isEmpty()) return hint;
  if (subrowCount > 0) {
    if (groupName && !groupName->isEmpty()) return *groupName;
    return continuationText(subrowCount);
  }
  return hint;
}

QString HintWindowListItem::identity() const {
  return std::visit(common::Overloaded{[](const HintWindowRow& row) { return QStringLiteral("row-") + row.id; },
                               [](const Separator& separator) { return QStringLiteral("separator-") + separator.name; }},
                    value);
}

std::vector<HintSearchShortcutEntry> hintSearchShortcutEntries() {
  return {{QString::fromUtf8("\u2191\u2193"), QCoreApplication::translate("HintWindow", "Select")},
          {QString::fromUtf8("\u21A9"), QCoreApplication::translate("HintWindow", "Run")},
          {QString::fromUtf8("\u2318\u21A9"), QCoreApplication::translate("HintWindow", "Edit")}};
}

QString hintSearchShortcutBarAccessibilityLabel() {
  return QCoreApplication::translate("HintWindow",
                                     "Use Up or Down Arrow to select, Return to run, or Command-Return to edit.");
}

namespace HintDisplay {

std::optional<QString> childPreviewLabel(const HintRow& row) {
  const QString hint = row.hint().value_or(QString());
  if (!hint.isEmpty()) {
    if (hint.size() <= 12) return hint;
    return hint.left(12) + QChar(0x2026);
  }
  if (row.subrowCount() > 0) return QString(QChar(0x2026));
  return std::nullopt;
}

std::vector<HintChildPreview> childPreviews(const HintRowList& subrows) {
  std::vector<HintChildPreview> out;
  const size_t n = std::min<size_t>(3, subrows.size());
  for (size_t i = 0; i < n; ++i) {
    const HintRow& row = *subrows[i];
    const auto keyCode = row.keyCode();
    if (!keyCode) continue;  // skipped, not replaced by a later subrow
    HintChildPreview preview;
    preview.id = *keyCode;
    preview.keyName = keyNameOrUnknown(*keyCode);
    preview.icon = row.targetApplicationIcon();
    if (!preview.icon) preview.label = childPreviewLabel(row);
    out.push_back(std::move(preview));
  }
  return out;
}

namespace {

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
    const HintRowList subrows = row.subrows();
    out.subrowCount = static_cast<int>(subrows.size());
    out.childPreviews = childPreviews(subrows);
  } else {
    out.subrowCount = row.subrowCount();
  }
  out.hiddenChildPreviewCount = std::max(0, out.subrowCount - 3);
  return out;
}

void appendLine(QString& text, const std::optional<QString>& line) {
  if (!line) return;
  text += QLatin1Char('\n');
  text += *line;
}

void collect(const HintRowList& rows, const std::optional<LeaderKey>& leaderKey, std::vector<int>& path,
             const HintText::QueryMatcher& matcher, std::optional<int> selectedKeyCode, bool includesLeaderInKeyName,
             std::vector<HintWindowRow>& out) {
  for (const auto& rowPointer : rows) {
    const HintRow& row = *rowPointer;
    const auto keyCode = row.keyCode();
    if (!keyCode) continue;  // and everything below it
    path.push_back(*keyCode);
    if (row.hintCanExecute()) {
      HintDisplayKeyPath keyPath = HintDisplayKeyPath::make(*keyCode, path, leaderKey, includesLeaderInKeyName);
      if (matcher.isEmpty() || matcher.matches(searchText(row, keyPath.keyName, path)))
        out.push_back(makeRow(row, *keyCode, std::move(keyPath), selectedKeyCode, false));
    }
    if (row.subrowCount() > 0)
      collect(row.subrows(), leaderKey, path, matcher, selectedKeyCode, includesLeaderInKeyName, out);
    path.pop_back();
  }
}

}  // namespace

std::optional<HintWindowRow> displayRow(const HintRow& row, const std::vector<int>& keyPath,
                                        std::optional<int> selectedKeyCode, const std::optional<LeaderKey>& leaderKey,
                                        bool includesLeaderInKeyName) {
  const auto keyCode = row.keyCode();
  if (!keyCode) return std::nullopt;
  return makeRow(row, *keyCode, HintDisplayKeyPath::make(*keyCode, keyPath, leaderKey, includesLeaderInKeyName),
                 selectedKeyCode, keyPath.empty());
}

QString searchText(const HintRow& row, const QString& keyName, const std::vector<int>& keyPath) {
  QString text = keyName;
  text += QLatin1Char('\n');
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
  std::vector<int> path = prefix;
  collect(rows, leaderKey, path, matcher, selectedKeyCode, includesLeaderInKeyName, out);
  return out;
}

void sortByKeyName(std::vector<HintWindowRow>& rows) {
  std::vector<std::pair<QString, size_t>> keys;
  keys.reserve(rows.size());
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
  if (m_selectionClearTimer && m_d.scheduler) m_d.scheduler->cancel(*m_selectionClearTimer);
}

const HintRowList& HintViewModel::hintList() {
  if (!m_hintList) m_hintList = rootHintList;
  return *m_hintList;
}

void HintViewModel::setHintList(HintRowList list) {
  m_hintList = std::move(list);
  m_cachedDisplayItems.reset();
  clearSelectionFlash();
  refreshHostedView();
}

void HintViewModel::setContextLeaderKey(std::optional<LeaderKey> leaderKey) {
  m_contextLeaderKey = std::move(leaderKey);
  m_cachedDisplayItems.reset();
  refreshHostedView();
}

void HintViewModel::setContextKeyCodes(std::vector<int> keyCodes) {
  m_contextKeyCodes = std::move(keyCodes);
  m_cachedDisplayItems.reset();
  refreshHostedView();
}

void HintViewModel::setSearchQuery(std::optional<QString> query) {
  m_searchQuery = std::move(query);
  m_cachedDisplayItems.reset();
  refreshHostedView();
}

void HintViewModel::setSelectedSearchResultIndex(std::optional<int> index) {
  m_selectedSearchResultIndex = index;
  m_cachedDisplayItems.reset();
  refreshHostedView();
}

void HintViewModel::setTapTimeoutPresentation(std::optional<HintTapTimeoutPresentation> presentation) {
  const bool changed = presentation != m_tapTimeoutPresentation;
  m_tapTimeoutPresentation = std::move(presentation);
  if (changed) refreshHostedView();
}

const std::vector<HintWindowListItem>& HintViewModel::displayItems() {
  if (m_cachedDisplayItems) return *m_cachedDisplayItems;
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
  for (auto& row : rows) items.push_back({std::move(row)});
  m_cachedDisplayItems = std::move(items);
  return *m_cachedDisplayItems;
}

std::vector<HintWindowRow> HintViewModel::displayRows() {
  std::vector<HintWindowRow> out;
  for (const auto& item : displayItems()) {
    if (const auto* row = item.row()) out.push_back(*row);
  }
  return out;
}

int HintViewModel::displaySeparatorCount() {
  const auto& items = displayItems();
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const auto& item) { return item.separator(); }));
}

int HintViewModel::displaySecondLineRowCount() {
  if (usesClassicLayout()) return 0;
  const auto& items = displayItems();
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const HintWindowListItem& item) {
    const auto* row = item.row();
    return row && row->hasSecondLine();
  }));
}

std::vector<HintWindowListItem> HintViewModel::searchItems(const QString& query, std::optional<int> selectedKeyCode) {
  std::vector<HintWindowRow> local = HintDisplay::searchRows(hintList(), m_contextLeaderKey, m_contextKeyCodes, query,
                                                             selectedKeyCode, false);
  HintDisplay::sortByKeyName(local);
  QSet<QString> localIds;
  localIds.reserve(static_cast<qsizetype>(local.size()));
  for (const auto& row : local) localIds.insert(row.id);

  std::vector<HintWindowRow> global;
  for (const HintLeaderRoot& root : globalRootHintLists) {
    for (auto& row : HintDisplay::searchRows(root.rows, root.leaderKey, {}, query, selectedKeyCode, true)) {
      if (!localIds.contains(row.id)) global.push_back(std::move(row));
    }
  }
  HintDisplay::sortByKeyName(global);

  std::vector<HintWindowListItem> items;
  items.reserve(local.size() + global.size() + 1);
  int position = 0;
  auto append = [&](std::vector<HintWindowRow>& rows) {
    for (auto& row : rows) {
      row.isSelected = m_selectedSearchResultIndex && *m_selectedSearchResultIndex == position;
      ++position;
      items.push_back({std::move(row)});
    }
  };
  const bool separated = !local.empty() && !global.empty();
  append(local);
  if (separated) items.push_back({HintWindowListItem::Separator{QString::fromLatin1(kHintSearchGlobalResultsSeparator)}});
  append(global);
  return items;
}

void HintViewModel::selectRow(int keyCode) {
  if (m_selectionClearTimer && m_d.scheduler) m_d.scheduler->cancel(*m_selectionClearTimer);
  m_selectionClearTimer.reset();
  ++m_flash.generation;
  m_flash.selectedKeyCode = keyCode;
  m_cachedDisplayItems.reset();
  refreshHostedView();
  if (!m_d.scheduler) return;
  const qint64 generation = m_flash.generation;
  std::weak_ptr<bool> alive = m_alive;
  m_selectionClearTimer = m_d.scheduler->schedule(kSelectionFlashDuration, [this, alive, generation] {
    const auto living = alive.lock();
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
  ++m_flash.generation;
  m_flash.selectedKeyCode.reset();
  m_cachedDisplayItems.reset();
}
