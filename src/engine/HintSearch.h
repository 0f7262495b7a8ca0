#pragma once
// Hint search: while a leader is active, the search trigger key turns the hint
// window into a search over every binding for the frontmost application. The
// results come in one fixed order (bindings under the typed keys first, then
// all others), which the engine keeps and the hint window shows as is.
#include <QString>
#include <optional>
#include <vector>

#include "engine/RuntimeBindingTree.h"
#include "model/KeyCodes.h"
#include "model/LeaderKey.h"

struct HintSearchResult {
  LeaderKey leaderKey;
  std::vector<int> triggerKeys;  // the binding's full key path
  QString keyName;               // the path as shown and sorted
  QString searchText;            // keyName, a line feed, the binding's search text
  RuntimeBindingAction action;

  bool operator==(const HintSearchResult&) const = default;
};

// Whether two results stand for the same binding.
struct HintSearchResultIdentity {
  LeaderKey leaderKey;
  std::vector<int> triggerKeys;
  bool operator==(const HintSearchResultIdentity&) const = default;
};

// What releasing Return does, decided when it went down.
struct HintSearchEnterAction {
  enum class Kind { execute, showKeyBinding };
  Kind kind = Kind::execute;
  int selectionIndex = 0;
  // Return or keypad Enter: only the release of the key pressed acts.
  int keyCode = KeyCodes::returnKey;
  bool operator==(const HintSearchEnterAction&) const = default;
};

namespace HintSearch {

// The results for a query: those under `keyedSoFar` in the leader's tree first
// (in key-name order), then every other binding of every leader (key names
// prefixed with the leader's short name, in key-name order). The query is
// trimmed and matched case-insensitively against each result's search text.
std::vector<HintSearchResult> searchResults(const RuntimeBindings& bindings, const LeaderKey& leaderKey,
                                            const std::vector<int>& keyedSoFar, const QString& query);

// The character a key adds to the query: a space for Space, the key's name in
// lower case when it is one character, otherwise nothing.
std::optional<QString> searchCharacter(int keyCode);

// Key names compare by Unicode scalar values of their canonical (NFC) forms.
bool keyNameLess(const QString& a, const QString& b);

// The canonical (NFC) form of a text; texts made only of characters below
// U+0300 (where the combining marks begin) are already in it.
QString canonicalForm(const QString& text);
// Unicode scalar order of two texts (UTF-16 surrogates placed above the rest of
// the basic plane), case-sensitive, independent of locale.
bool scalarLess(const QString& a, const QString& b);

}  // namespace HintSearch
