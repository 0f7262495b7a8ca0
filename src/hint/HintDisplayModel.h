#pragma once
// The display model of the hint window: what the panel draws, derived from the
// rows the panel controller hands over. HintViewModel holds the view
// controller's state without any widget: the rows of the level shown, the
// rows of every leader for search, the typed keys, the query and selection,
// the countdown, the sizing values and the flash of a pressed key. The widget
// rebuilds itself from it whenever `onRefresh` is called.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "common/Clock.h"
#include "hint/HintListModel.h"
#include "hint/HintTapTimeout.h"
#include "model/LeaderKey.h"

struct HintChildPreview {
  int id = 0;  // the subrow's key code
  QString keyName;
  std::optional<QString> label;  // only without an icon
  std::optional<HintApplicationIcon> icon;
  bool operator==(const HintChildPreview&) const = default;
};

struct HintWindowRow {
  QString id;
  QString keyName;
  QStringList keyTokens;
  QString hint;
  std::optional<HintApplicationIcon> targetApplicationIcon;
  std::optional<QString> targetApplicationPath;
  std::optional<QString> accessorySystemImageName;
  std::optional<QString> accessoryHelpText;
  std::optional<QString> statusSystemImageName;
  std::optional<QString> statusLabel;
  std::optional<QString> statusHelpText;
  HintTextColor textColor = HintTextColor::standard;
  bool isBold = false;
  bool isSelected = false;
  std::optional<QString> groupName;
  int subrowCount = 0;
  std::vector<HintChildPreview> childPreviews;
  int hiddenChildPreviewCount = 0;

  // The one-line text of the classic layout and of accessibility labels.
  QString classicHintText() const;
  // Whether the modern layout gives the row a second line of previews.
  bool hasSecondLine() const { return !hint.isEmpty() && subrowCount > 0 && !childPreviews.empty(); }
  bool operator==(const HintWindowRow&) const = default;
};

// "continues to 1 shortcut" / "continues to %d shortcuts".
QString continuationText(int subrowCount);

struct HintWindowListItem {
  struct Separator {
    QString name;
    bool operator==(const Separator&) const = default;
  };
  // Rows are shared: a list is rebuilt at every keystroke of a search, and
  // its rows mostly come unchanged from the search index.
  std::variant<std::shared_ptr<const HintWindowRow>, Separator> value;

  static HintWindowListItem row(HintWindowRow row) {
    return {std::make_shared<const HintWindowRow>(std::move(row))};
  }
  const HintWindowRow* row() const {
    const auto* shared = std::get_if<std::shared_ptr<const HintWindowRow>>(&value);
    return shared ? shared->get() : nullptr;
  }
  const Separator* separator() const { return std::get_if<Separator>(&value); }
  // "row-<id>" or "separator-<name>".
  QString identity() const;
  // Same case with equal payloads (rows compared by value).
  bool operator==(const HintWindowListItem& other) const;
};

// The separator between the bindings under the typed keys and all others.
inline constexpr const char* kHintSearchGlobalResultsSeparator = "hint-search-global-results";

struct HintSelectionFlashState {
  qint64 generation = 0;
  std::optional<int> selectedKeyCode;
  bool operator==(const HintSelectionFlashState&) const = default;
};

// The legend under the search results.
struct HintSearchShortcutEntry {
  QString symbol;
  QString title;
};
std::vector<HintSearchShortcutEntry> hintSearchShortcutEntries();
QString hintSearchShortcutBarAccessibilityLabel();

namespace HintDisplay {

// One display row; nothing for a row without a key code. Child previews only
// for an empty key path (the normal list), never for search results.
std::optional<HintWindowRow> displayRow(const HintRow& row, const std::vector<int>& keyPath,
                                        std::optional<int> selectedKeyCode, const std::optional<LeaderKey>& leaderKey,
                                        bool includesLeaderInKeyName);
std::vector<HintChildPreview> childPreviews(const HintRowList& subrows);
// The hint cut to 12 characters plus "…"; "…" for a nameless group; nothing
// for a nameless leaf.
std::optional<QString> childPreviewLabel(const HintRow& row);

// The text a search query is matched against: the key path's name as listed
// (leader included only where the list shows it), then the key names of the
// path, the hint, group name, target path, accessory and status texts.
QString searchText(const HintRow& row, const QString& keyName, const std::vector<int>& keyPath);

// Executable rows below `rows`, depth first, that match the query.
std::vector<HintWindowRow> searchRows(const HintRowList& rows, const std::optional<LeaderKey>& leaderKey,
                                      const std::vector<int>& prefix, const QString& query,
                                      std::optional<int> selectedKeyCode, bool includesLeaderInKeyName);

// Stable sort by key name in code-point order of the NFC forms.
void sortByKeyName(std::vector<HintWindowRow>& rows);

}  // namespace HintDisplay

class HintViewModel {
 public:
  struct Dependencies {
    std::shared_ptr<common::Scheduler> scheduler;  // the flash's end
    std::function<bool()> usesClassicLayout;       // "UseClassicHintWindowLayout"; empty: off
  };
  static constexpr double kSelectionFlashDuration = 0.18;

  explicit HintViewModel(Dependencies dependencies);
  ~HintViewModel();
  HintViewModel(const HintViewModel&) = delete;
  HintViewModel& operator=(const HintViewModel&) = delete;

  // Called whenever the drawn content should be rebuilt.
  std::function<void()> onRefresh;
  void refreshHostedView() {
    if (onRefresh) onRefresh();
  }

  // Setters that rebuild by themselves.
  void setHintList(HintRowList list);
  void setContextLeaderKey(std::optional<LeaderKey> leaderKey);
  void setContextKeyCodes(std::vector<int> keyCodes);
  void setSearchQuery(std::optional<QString> query);
  void setSelectedSearchResultIndex(std::optional<int> index);
  void setTapTimeoutPresentation(std::optional<HintTapTimeoutPresentation> presentation);
  // Setters whose writer refreshes when done.
  HintRowList rootHintList;
  std::vector<HintLeaderRoot> globalRootHintLists;
  QStringList contextKeyNames;
  double scrollContentHeight = 0;
  bool contentScrolls = false;
  bool showsPlacementAnchor = false;

  const HintRowList& hintList();
  const std::optional<LeaderKey>& contextLeaderKey() const { return m_contextLeaderKey; }
  const std::vector<int>& contextKeyCodes() const { return m_contextKeyCodes; }
  const std::optional<QString>& searchQuery() const { return m_searchQuery; }
  std::optional<int> selectedSearchResultIndex() const { return m_selectedSearchResultIndex; }
  const std::optional<HintTapTimeoutPresentation>& tapTimeoutPresentation() const { return m_tapTimeoutPresentation; }
  const HintSelectionFlashState& selectionFlashState() const { return m_flash; }
  bool usesClassicLayout() const { return m_d.usesClassicLayout && m_d.usesClassicLayout(); }

  const std::vector<HintWindowListItem>& displayItems();
  std::vector<HintWindowRow> displayRows();
  int displaySeparatorCount();
  int displaySecondLineRowCount();

  // The combined search list: results below the typed keys, the separator
  // when both parts have rows, then every other leader's results.
  std::vector<HintWindowListItem> searchItems(const QString& query, std::optional<int> selectedKeyCode);

  // Forgets the search index (search mode ended): it holds a record of every
  // binding, which only the next search needs.
  void releaseSearchIndex() { m_searchIndex.reset(); }

  // Highlights the row of a pressed trigger key for a moment.
  void selectRow(int keyCode);
  // Ends a flash at once, without redrawing.
  void clearSelectionFlash();

 private:
  Dependencies m_d;
  std::optional<HintRowList> m_hintList;
  std::optional<LeaderKey> m_contextLeaderKey;
  std::vector<int> m_contextKeyCodes;
  std::optional<QString> m_searchQuery;
  std::optional<int> m_selectedSearchResultIndex;
  std::optional<HintTapTimeoutPresentation> m_tapTimeoutPresentation;
  HintSelectionFlashState m_flash;
  std::optional<common::Scheduler::TimerId> m_selectionClearTimer;
  std::optional<std::vector<HintWindowListItem>> m_cachedDisplayItems;

  // Every searchable row with its text and display record, built once for the
  // rows shown and reused for each query: typing walks no row tree.
  struct SearchEntry {
    std::shared_ptr<const HintWindowRow> row;
    QString searchText;  // case-folded
    int localTwin = -1;  // in the global part: the local entry of the same binding
  };
  struct SearchIndex {
    std::vector<SearchEntry> local;   // sorted by key name
    std::vector<SearchEntry> global;  // sorted by key name
    std::vector<const HintRow*> globalRoots;
  };
  const SearchIndex& searchIndex();
  std::vector<const HintRow*> globalRootIdentity() const;
  std::optional<SearchIndex> m_searchIndex;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
