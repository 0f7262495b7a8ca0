/*
 * Builds the input of the hint tests in memory, by two routes. Rows collects flat configuration
 * rows through chained add calls; a test then passes them on as a shared snapshot for
 * HintListModel or takes the plain vector. FakeHintRow skips the configuration and stands in for a
 * finished hint row, with fake() nesting such rows into trees. The key and leader constants serve
 * both the rows and the expectations, so the two cannot drift apart.
 */
#pragma once
// Rows and configurations shared by the hint tests.
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "hint/HintListModel.h"
#include "model/FlatKeysAndActionRow.h"

#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace hinttest {

namespace keys {
// The codes do not follow the alphabet (A is 0, S is 1, B is 11), so never compute one key from
// another.
inline constexpr int A = 0, S = 1, D = 2, F = 3, H = 4, G = 5, Z = 6, X = 7, C = 8, V = 9, B = 11, Q = 12, W = 13,
                     E = 14, R = 15, T = 17, O = 31, U = 32, P = 35, L = 37, J = 38, K = 40, N = 45, M = 46;
inline constexpr int Return = 36, Tab = 48, Space = 49, Delete = 51, Escape = 53, Slash = 44;
}  // namespace keys

inline const LeaderKey kSpace = LeaderKey::hold(keys::Space, true);
inline const LeaderKey kSpaceNoTap = LeaderKey::hold(keys::Space, false);
inline const LeaderKey kCommandTap = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));
// The search tests expect this leader's rows under the name "Alt+J", which rests on the 0x800
// modifier mask.
inline const LeaderKey kOptionJ = LeaderKey::tap(HotKey::combo(keys::J, 0x800));

// The Sleep action is only a carrier: the description is what the tests look at.
inline Action described(const QString& text) { return Action(Action::Kind::Sleep{}, text); }

struct Rows {
  std::vector<FlatKeysAndActionRow> rows;
  // Without an action the text comes from the last key, so keys {13, 14} give "Run 14". The key
  // list must then not be empty.
  Rows& add(const LeaderKey& leader, std::vector<int> keys, std::optional<Action> action = std::nullopt,
            bool enabled = true) {
    FlatKeysAndActionRow row;
    row.leaderKey = leader;
    row.keys = std::move(keys);
    row.enabled = enabled;
    // Reads row.keys because the parameter keys has been moved from by now.
    row.action = action ? *action : described(QStringLiteral("Run ") + QString::number(row.keys.back()));
    rows.push_back(row);
    return *this;
  }
  // Takes string literals. The inner call passes an Action, which selects the overload above, so
  // this does not call itself.
  Rows& add(const LeaderKey& leader, std::vector<int> keys, const char* description) {
    return add(leader, std::move(keys), described(QString::fromUtf8(description)));
  }
  // Copies the rows, so a later add does not alter a list already handed out.
  HintListModel::SharedRows shared() const {
    return std::make_shared<const std::vector<FlatKeysAndActionRow>>(rows);
  }
};

// A hint row with fixed answers, for display rules that real rows cannot reach
// (a row without a key code).
struct FakeHintRow : HintRow {
  std::optional<QString> hintText;
  std::optional<HintApplicationIcon> icon;
  std::optional<QString> path;
  std::optional<QString> group;
  bool canExecute = true;
  std::optional<int> code;
  HintRowList children;

  std::optional<QString> hint() const override { return hintText; }
  std::optional<HintApplicationIcon> targetApplicationIcon() const override { return icon; }
  std::optional<QString> targetApplicationPath() const override { return path; }
  // These accessory, status and style answers are the same for every fake; a test that needs
  // another one must first turn it into a field.
  std::optional<QString> hintAccessorySystemImageName() const override { return std::nullopt; }
  std::optional<QString> hintAccessoryHelpText() const override { return std::nullopt; }
  std::optional<QString> hintStatusSystemImageName() const override { return std::nullopt; }
  std::optional<QString> hintStatusLabel() const override { return std::nullopt; }
  std::optional<QString> hintStatusHelpText() const override { return std::nullopt; }
  HintTextColor hintTextColor() const override { return HintTextColor::standard; }
  bool hintTextFontBold() const override { return false; }
  std::optional<QString> hintGroupName() const override { return group; }
  bool hintCanExecute() const override { return canExecute; }
  std::optional<int> keyCode() const override { return code; }
  HintRowList subrows() const override { return children; }
};

// Returns the concrete type, so a test can still set the icon, path, group or canExecute before
// using the row as a HintRow.
inline std::shared_ptr<FakeHintRow> fake(std::optional<int> code, std::optional<QString> hint = std::nullopt,
                                         HintRowList children = {}) {
  auto row = std::make_shared<FakeHintRow>();
  row->code = code;
  row->hintText = std::move(hint);
  row->children = std::move(children);
  return row;
}

}  // namespace hinttest
