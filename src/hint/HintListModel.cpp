/*
 * Turns the flat binding rows of a configuration into the tree of rows shown for each leader key.
 * The list builders filter the bindings, insert each one's key path into a tree of nodes, and wrap
 * only the first level in row objects; a deeper level is wrapped when subrows() asks for it. Nodes
 * point straight into the shared row vector, so every row object also holds the context that owns
 * that vector. Texts, colours and scores are worked out on each read, while a resolved icon is
 * kept in its row object.
 */
#include "hint/HintListModel.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "engine/RuntimeBindingTree.h"
#include "hint/HintText.h"
#include "model/ActionTexts.h"
#include "model/Assertion.h"
#include "model/KeyCodes.h"
#include "store/KeyBindingUsageStore.h"
#include "store/StoreTranslation.h"

double alphaOf(HintTextColor color) { return color == HintTextColor::recent ? 0.6 : 0.9; }

namespace {

// Such bindings are left out twice: isListed keeps them from the tree, and hintCanExecute refuses
// them in rows built from a list the caller filtered itself.
bool isInternalKind(const Action& action) {
  const auto kindCase = action.kind.kindCase();
  return kindCase == Action::Kind::Case::internalMethod || kindCase == Action::Kind::Case::reWaitTriggerKeys;
}

// Works out each sort key once up front instead of in every comparison. Rows whose sort keys are
// equal keep their incoming order, which from rowsOfNode is ascending key code. Every row passed
// in must have a key code, since it is dereferenced unchecked.
HintRowList sortedByKeyOrder(HintRowList list) {
  std::vector<std::pair<QString, std::shared_ptr<const HintRow>>> keyed;
  keyed.reserve(list.size());
  // std::move is only a cast here: the pointer moves inside emplace_back, after both arguments are
  // evaluated, so row is still usable for the sort key.
  for (auto& row : list) keyed.emplace_back(HintText::sortKey(displayString(*row->keyCode())), std::move(row));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return HintText::codePointLess(a.first, b.first); });
  HintRowList out;
  out.reserve(keyed.size());
  for (auto& entry : keyed) out.push_back(std::move(entry.second));
  return out;
}

// Wraps one level only. Each row shares its child node and the context, so it stays usable after
// the list it came from is gone.
HintRowList rowsOfNode(const FlatHintNode& node, const std::vector<int>& path, const LeaderKey& leaderKey,
                       const std::shared_ptr<const FlatHintContext>& context) {
  HintRowList out;
  out.reserve(node.children.size());
  for (const auto& [key, child] : node.children) {
    // A fresh copy per child, so that siblings don't pile up in one path: under path {4}, the
    // child for key 5 gets {4, 5}.
    std::vector<int> childPath = path;
    childPath.push_back(key);
    out.push_back(std::make_shared<FlatHintRow>(key, std::move(childPath), leaderKey, child, context));
  }
  return sortedByKeyOrder(std::move(out));
}

}  // namespace

FlatHintRow::FlatHintRow(int key, std::vector<int> path, LeaderKey leaderKey, std::shared_ptr<const FlatHintNode> node,
                         std::shared_ptr<const FlatHintContext> context)
    : m_key(key),
      m_path(std::move(path)),
      m_leaderKey(std::move(leaderKey)),
      m_node(std::move(node)),
      m_context(std::move(context)) {}

// A description set on the binding wins over the text derived from its action; an empty one counts
// as not set. A node that is only a step towards longer key paths has no binding and so no text.
std::optional<QString> FlatHintRow::hint() const {
  const FlatKeysAndActionRow* row = binding();
  if (!row) return std::nullopt;
  const auto& description = row->action.actionDescription;
  if (description && !description->isEmpty()) {
    // Starter descriptions are keys into the string table of the store, which defines them.
    if (description->startsWith(QStringLiteral("Starter:")))
      return StoreTranslation::tr(description->toUtf8().constData());
    return *description;
  }
  return hintDescription(row->action.kind);
}

// The flag is set before the provider is asked, so an icon that was not found is remembered as
// well and not looked up again. A missing path is not remembered. The cache is written from a
// const method without a lock, so a row must stay on one thread.
std::optional<HintApplicationIcon> FlatHintRow::targetApplicationIcon() const {
  if (m_didResolveTargetApplicationIcon) return m_cachedTargetApplicationIcon;
  const auto path = targetApplicationPath();
  if (!path) return std::nullopt;
  m_didResolveTargetApplicationIcon = true;
  if (m_context->iconProvider) m_cachedTargetApplicationIcon = m_context->iconProvider(*path);
  return m_cachedTargetApplicationIcon;
}

std::optional<QString> FlatHintRow::targetApplicationPath() const {
  const FlatKeysAndActionRow* row = binding();
  if (!row) return std::nullopt;
  return ::hintTargetApplicationPath(row->action.kind, m_context->workspace.get());
}

std::optional<QString> FlatHintRow::hintAccessorySystemImageName() const {
  const FlatKeysAndActionRow* row = binding();
  if (!row) return std::nullopt;
  const auto* openApp = row->action.kind.getIf<Action::Kind::OpenApp>();
  if (!openApp) return std::nullopt;
  // Checked first, so a binding with both settings shows the arrow and not the crossed eye.
  if (openApp->switchToPreviousApp == true) return QStringLiteral("arrow.uturn.backward");
  if (openApp->hideAppIfRunning) return QStringLiteral("eye.slash");
  return std::nullopt;
}

std::optional<QString> FlatHintRow::hintAccessoryHelpText() const {
  const FlatKeysAndActionRow* row = binding();
  if (!row) return std::nullopt;
  // The leading :: is needed: inside the class the plain name finds this method, which takes no
  // argument.
  return ::hintAccessoryHelpText(row->action.kind);
}

// Nothing and a score near zero are different answers: a binding never used has no score, while
// one used long ago has a small one. The colour and the weight of the text both rest on that
// difference.
std::optional<double> FlatHintRow::usageScore() const {
  const FlatKeysAndActionRow* row = binding();
  if (!row || !m_context->usageStore) return std::nullopt;
  const auto summary = m_context->usageStore->summary(row->id);
  if (!summary || summary->totalCount < 1) return std::nullopt;
  // The score is computed in seconds, so the system clock's milliseconds are divided down when no
  // clock was injected.
  const double now = m_context->now ? m_context->now() : QDateTime::currentMSecsSinceEpoch() / 1000.0;
  return m_context->usageStore->decayedUsageCount(row->id, now);
}

HintTextColor FlatHintRow::hintTextColor() const {
  const auto score = usageScore();
  // A score that is not a number compares false: default colour.
  return score && *score >= 3.0 ? HintTextColor::recent : HintTextColor::standard;
}

// Bold marks bindings that were used but have faded. A score of 0.4 is bold in the standard
// colour, 1.0 is plain, 3.0 takes the recent colour, and a binding never used stays plain.
bool FlatHintRow::hintTextFontBold() const {
  const auto score = usageScore();
  return score && *score < 0.5;
}

// Looked up by leader and whole path rather than by binding, so a node that only leads to further
// keys can have a name too.
std::optional<QString> FlatHintRow::hintGroupName() const {
  return KeyBindingGroupMetadata::nameFor(m_leaderKey, m_path, m_context->groupMetadataLookup);
}

bool FlatHintRow::hintCanExecute() const {
  const FlatKeysAndActionRow* row = binding();
  return row && !isInternalKind(row->action);
}

// Each call makes new row objects, so neither their addresses nor their cached icons carry over
// from an earlier call.
HintRowList FlatHintRow::subrows() const { return rowsOfNode(*m_node, m_path, m_leaderKey, m_context); }

namespace HintListModel {

// Follows the path one key at a time. An empty path gives the list itself; a path ending at a row
// without children gives an empty list, which is not the same as nothing.
std::optional<HintRowList> rows(const HintRowList& list, const std::vector<int>& indexPath) {
  const HintRowList* level = &list;
  HintRowList current;
  for (int key : indexPath) {
    const auto it = std::find_if(level->begin(), level->end(), [key](const auto& row) { return row->keyCode() == key; });
    if (it == level->end()) return std::nullopt;
    // The iterator may point into current itself. That holds because subrows() returns a complete
    // new list before the assignment replaces the old one.
    current = (*it)->subrows();
    level = &current;
  }
  if (level == &list) return list;
  return current;
}


// The check for empty keys matters to build(): such a row would land on the root node, which no
// hint row represents.
bool isListed(const FlatKeysAndActionRow& row, const std::optional<QString>& frontmostAppPath) {
  return row.enabled && !row.keys.empty() && !isInternalKind(row.action) &&
         RuntimeBindingTreeBuilder::scopeAdmits(row.applicationScope, frontmostAppPath);
}

// Ignores whether a hold key keeps its tap function, so both forms of one hold key share a list.
// The isTap() test must come before b's tap info is dereferenced.
bool leaderMatches(const LeaderKey& a, const LeaderKey& b) {
  if (const auto* holdA = a.holdInfo()) {
    const auto* holdB = b.holdInfo();
    return holdB && holdA->keyCode == holdB->keyCode;
  }
  return b.isTap() && a.tapInfo()->hotKey == b.tapInfo()->hotKey;
}

// The same order as sortedByKeyOrder, for callers that compare single keys; both sort keys are
// computed on each call.
bool keyOrderLess(int a, int b) {
  return HintText::codePointLess(HintText::sortKey(displayString(a)), HintText::sortKey(displayString(b)));
}

namespace {

// The frontmost application is left out on purpose of the context: it only decides which rows are
// listed, before any node is built.
std::shared_ptr<FlatHintContext> makeContext(const SharedRows& rows, const HintListInputs& inputs) {
  auto context = std::make_shared<FlatHintContext>();
  context->rows = rows;
  context->usageStore = inputs.usageStore;
  context->groupMetadataLookup = KeyBindingGroupMetadata::lookup(inputs.groupMetadata);
  context->iconProvider = inputs.iconProvider;
  context->now = inputs.now;
  context->workspace = inputs.workspace;
  return context;
}

// Rows that pass the filter, each checked once for all leaders.
std::vector<const FlatKeysAndActionRow*> listedRows(const std::vector<FlatKeysAndActionRow>& rows,
                                                    const std::optional<QString>& frontmostAppPath) {
  // These pointers go into the caller's vector and stay valid only while it lives unchanged.
  std::vector<const FlatKeysAndActionRow*> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    if (isListed(row, frontmostAppPath)) out.push_back(&row);
  }
  return out;
}

// Paths with a common start share nodes. Bindings for {4} and {4, 5} give one node for key 4 that
// carries the first binding and has a child for key 5 carrying the second.
HintRowList build(const std::vector<const FlatKeysAndActionRow*>& listed, const LeaderKey& leaderKey,
                  const std::shared_ptr<const FlatHintContext>& context) {
  auto root = std::make_shared<FlatHintNode>();
  for (const FlatKeysAndActionRow* row : listed) {
    if (!leaderMatches(row->leaderKey, leaderKey)) continue;
    FlatHintNode* node = root.get();
    for (int key : row->keys) {
      auto& child = node->children[key];
      if (!child) child = std::make_shared<FlatHintNode>();
      node = child.get();
    }
    node->row = row;  // a later row with the same keys replaces an earlier one
  }
  return rowsOfNode(*root, {}, leaderKey, context);
}

std::vector<LeaderKey> canonicalLeaders(const std::vector<const FlatKeysAndActionRow*>& listed) {
  std::vector<LeaderKey> leaders;
  for (const FlatKeysAndActionRow* row : listed) {
    auto it = std::find_if(leaders.begin(), leaders.end(),
                           [&](const LeaderKey& listedLeader) { return leaderMatches(listedLeader, row->leaderKey); });
    // A matching leader keeps its place in the order; only its form may change. If hold key 49 is
    // first seen without its tap function and later with it, the single entry takes the later
    // form. The row's hold info can be dereferenced because a hold leader matches only another
    // hold leader.
    if (it == leaders.end()) {
      leaders.push_back(row->leaderKey);
    } else if (it->isHold() && !it->holdInfo()->keepsTapFunction && row->leaderKey.holdInfo()->keepsTapFunction) {
      *it = row->leaderKey;
    }
  }
  return leaders;
}

}  // namespace

HintRowList hintList(const SharedRows& rows, const LeaderKey& leaderKey, const HintListInputs& inputs) {
  if (!rows) return {};
  return build(listedRows(*rows, inputs.frontmostAppPath), leaderKey, makeContext(rows, inputs));
}

std::shared_ptr<const FlatHintContext> context(const SharedRows& rows, const HintListInputs& inputs) {
  return makeContext(rows, inputs);
}

HintRowList hintList(const ListedRows& listed, const LeaderKey& leaderKey,
                     const std::shared_ptr<const FlatHintContext>& context) {
  return build(listed, leaderKey, context);
}

std::vector<LeaderKey> canonicalHintLeaders(const std::vector<FlatKeysAndActionRow>& rows,
                                            const std::optional<QString>& frontmostAppPath) {
  return canonicalLeaders(listedRows(rows, frontmostAppPath));
}

std::vector<HintLeaderRoot> hintLists(const SharedRows& rows, const HintListInputs& inputs) {
  if (!rows) return {};
  return hintLists(listedRows(*rows, inputs.frontmostAppPath), makeContext(rows, inputs));
}

std::vector<HintLeaderRoot> hintLists(const ListedRows& listed, const std::shared_ptr<const FlatHintContext>& context) {
  std::vector<HintLeaderRoot> roots;
  for (const LeaderKey& leader : canonicalLeaders(listed)) {
    HintRowList list = build(listed, leader, context);
    // A leader whose bindings gave no first-level row gets no root.
    if (!list.empty()) roots.push_back({leader, std::move(list)});
  }
  std::stable_sort(roots.begin(), roots.end(),
                   [](const HintLeaderRoot& a, const HintLeaderRoot& b) { return a.leaderKey < b.leaderKey; });
  return roots;
}

}  // namespace HintListModel

// The single key code counts only when the path is empty. The leader is part of the id whenever
// there is one, even if the shown name leaves it out.
HintDisplayKeyPath HintDisplayKeyPath::make(int keyCode, const std::vector<int>& keyPath,
                                            const std::optional<LeaderKey>& leaderKey, bool includesLeaderInKeyName) {
  const std::vector<int> single{keyCode};
  const std::vector<int>& path = keyPath.empty() ? single : keyPath;
  HintDisplayKeyPath out;
  if (includesLeaderInKeyName && leaderKey) out.keyTokens << leaderKey->keyShortName();
  for (int key : path) out.keyTokens << keyNameOrUnknown(key);
  out.keyName = out.keyTokens.join(QLatin1Char(' '));

  // A hold leader on key 49 with path {4, 5} gives "49(0)", "4" and "5", joined to "49(0):4:5".
  QStringList idParts;
  if (leaderKey) {
    if (const auto* hold = leaderKey->holdInfo())
      idParts << QString::number(hold->keyCode) + QStringLiteral("(0)");
    else
      idParts << leaderKey->tapInfo()->hotKey.keyCodeText();
  }
  for (int key : path) idParts << QString::number(key);
  out.id = idParts.join(QLatin1Char(':'));
  return out;
}
