#pragma once
// The hint list model: the configuration's flat rows turned into the tree of
// rows the hint window lists for one leader key. Rows are thin views over a
// node tree built in one pass; sub-rows, texts and usage colours are worked out
// when read. Screen-free: colours are roles that the view resolves against the
// current palette, icons are references that the view loads.
#include <QHash>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"
#include "model/KeyGroupNames.h"
#include "model/LeaderKey.h"

namespace platform {
class Workspace;
}

class KeyBindingUsageStore;

// The colour of a row's description: the label colour at alpha 0.9, or at 0.6
// for bindings in heavy recent use. Resolved for light or dark when drawn.
enum class HintTextColor { standard, recent };
double alphaOf(HintTextColor color);

// Where the icon of an application comes from: an icon-theme name or an image
// file, as its desktop entry says. Loaded by the view.
struct HintApplicationIcon {
  QString source;
  bool operator==(const HintApplicationIcon&) const = default;
};

// Finds the icon of the application at a path; injected so that tests and
// benchmarks need no desktop entries.
using HintIconProvider = std::function<std::optional<HintApplicationIcon>(const QString& applicationPath)>;

class HintRow;
using HintRowList = std::vector<std::shared_ptr<const HintRow>>;

// One row of the hint list as the view controller reads it.
class HintRow {
 public:
  virtual ~HintRow() = default;
  virtual std::optional<QString> hint() const = 0;
  virtual std::optional<HintApplicationIcon> targetApplicationIcon() const = 0;
  virtual std::optional<QString> targetApplicationPath() const = 0;
  virtual std::optional<QString> hintAccessorySystemImageName() const = 0;
  virtual std::optional<QString> hintAccessoryHelpText() const = 0;
  virtual std::optional<QString> hintStatusSystemImageName() const = 0;
  virtual std::optional<QString> hintStatusLabel() const = 0;
  virtual std::optional<QString> hintStatusHelpText() const = 0;
  virtual HintTextColor hintTextColor() const = 0;
  virtual bool hintTextFontBold() const = 0;
  virtual std::optional<QString> hintGroupName() const = 0;
  virtual bool hintCanExecute() const = 0;
  virtual std::optional<int> keyCode() const = 0;
  virtual HintRowList subrows() const = 0;
  // Number of subrows, without building them.
  virtual int subrowCount() const { return static_cast<int>(subrows().size()); }
};

struct HintLeaderRoot {
  LeaderKey leaderKey;
  HintRowList rows;
};

// One node per key path; the root has no row.
struct FlatHintNode {
  const FlatKeysAndActionRow* row = nullptr;  // owned by the list's shared row storage
  std::map<int, std::shared_ptr<FlatHintNode>> children;
};

// What every row of one list shares.
struct FlatHintContext {
  std::shared_ptr<const std::vector<FlatKeysAndActionRow>> rows;  // the rows the nodes point into
  const KeyBindingUsageStore* usageStore = nullptr;
  QHash<QString, KeyBindingGroupMetadata> groupMetadataLookup;
  HintIconProvider iconProvider;
  std::function<double()> now;  // seconds since 1970, for the usage score
  std::shared_ptr<const platform::Workspace> workspace;  // finds the browser of focus-tab rows
};

class FlatHintRow final : public HintRow {
 public:
  FlatHintRow(int key, std::vector<int> path, LeaderKey leaderKey, std::shared_ptr<const FlatHintNode> node,
              std::shared_ptr<const FlatHintContext> context);

  int key() const { return m_key; }
  const std::vector<int>& path() const { return m_path; }
  const LeaderKey& leaderKey() const { return m_leaderKey; }
  const FlatKeysAndActionRow* binding() const { return m_node->row; }

  std::optional<QString> hint() const override;
  std::optional<HintApplicationIcon> targetApplicationIcon() const override;
  std::optional<QString> targetApplicationPath() const override;
  std::optional<QString> hintAccessorySystemImageName() const override;
  std::optional<QString> hintAccessoryHelpText() const override;
  std::optional<QString> hintStatusSystemImageName() const override { return std::nullopt; }
  std::optional<QString> hintStatusLabel() const override { return std::nullopt; }
  std::optional<QString> hintStatusHelpText() const override { return std::nullopt; }
  HintTextColor hintTextColor() const override;
  bool hintTextFontBold() const override;
  std::optional<QString> hintGroupName() const override;
  bool hintCanExecute() const override;
  std::optional<int> keyCode() const override { return m_key; }
  HintRowList subrows() const override;
  int subrowCount() const override { return static_cast<int>(m_node->children.size()); }

 private:
  // The binding's usage score, or nothing when it was never used.
  std::optional<double> usageScore() const;

  int m_key;
  std::vector<int> m_path;
  LeaderKey m_leaderKey;
  std::shared_ptr<const FlatHintNode> m_node;
  std::shared_ptr<const FlatHintContext> m_context;
  mutable bool m_didResolveTargetApplicationIcon = false;
  mutable std::optional<HintApplicationIcon> m_cachedTargetApplicationIcon;
};

struct HintListInputs {
  std::optional<QString> frontmostAppPath;
  const KeyBindingUsageStore* usageStore = nullptr;  // null: no usage colours
  std::vector<KeyBindingGroupMetadata> groupMetadata;
  HintIconProvider iconProvider;  // empty: no icons
  std::function<double()> now;    // empty: the system clock
  std::shared_ptr<const platform::Workspace> workspace;  // null: focus-tab rows show no browser
};

namespace HintListModel {

// The rows at the end of a key path; nothing when the path leads nowhere.
std::optional<HintRowList> rows(const HintRowList& list, const std::vector<int>& indexPath);

// Whether a row is listed for the frontmost application (leader not compared).
bool isListed(const FlatKeysAndActionRow& row, const std::optional<QString>& frontmostAppPath);
// Hold leaders match by key code alone; tap leaders by their hot key.
bool leaderMatches(const LeaderKey& a, const LeaderKey& b);

using SharedRows = std::shared_ptr<const std::vector<FlatKeysAndActionRow>>;

// The first-level rows of one leader key, sorted by key name. The rows stay
// shared with the list, not copied.
HintRowList hintList(const SharedRows& rows, const LeaderKey& leaderKey, const HintListInputs& inputs);
// One root per leader key that has rows, hold leaders first.
std::vector<HintLeaderRoot> hintLists(const SharedRows& rows, const HintListInputs& inputs);
// The leader keys hintLists lists, in first-seen order; a hold key is named in
// its tap-keeping form as soon as any of its rows keeps the tap function.
std::vector<LeaderKey> canonicalHintLeaders(const std::vector<FlatKeysAndActionRow>& rows,
                                            const std::optional<QString>& frontmostAppPath);

// The same from rows already filtered with isListed, in configuration order,
// sharing one context: lists built for one configuration share their rows.
using ListedRows = std::vector<const FlatKeysAndActionRow*>;
std::shared_ptr<const FlatHintContext> context(const SharedRows& rows, const HintListInputs& inputs);
HintRowList hintList(const ListedRows& listed, const LeaderKey& leaderKey,
                     const std::shared_ptr<const FlatHintContext>& context);
std::vector<HintLeaderRoot> hintLists(const ListedRows& listed, const std::shared_ptr<const FlatHintContext>& context);

// Key order of rows: display names in code-point order of their NFC forms.
bool keyOrderLess(int a, int b);

}  // namespace HintListModel

// The identity and the shown names of a key path.
struct HintDisplayKeyPath {
  QString id;       // "49(0):4:5"
  QString keyName;  // the tokens joined by spaces
  QStringList keyTokens;

  static HintDisplayKeyPath make(int keyCode, const std::vector<int>& keyPath,
                                 const std::optional<LeaderKey>& leaderKey, bool includesLeaderInKeyName);
};
