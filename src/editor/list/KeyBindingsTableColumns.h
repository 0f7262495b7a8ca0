#pragma once
// The list table's five columns (titles, identifiers, width limits, sort
// columns) and their stored customization: the order and widths the user
// gave them, kept in user defaults by column identifier. Screen-free.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "editor/KeyBindingDerivations.h"
#include "model/PreferenceKeys.h"

namespace editor {

struct KeyBindingsTableColumn {
  QString identifier;  // "keys", "action", "target", "scope", "status"
  QString title;
  int minimumWidth = 0;
  int idealWidth = 0;
  std::optional<int> maximumWidth;
  KeyBindingSortDescriptor::Column sortColumn = KeyBindingSortDescriptor::Column::trigger;

  // The default order.
  static const std::vector<KeyBindingsTableColumn>& all();
  static const KeyBindingsTableColumn* withIdentifier(const QString& identifier);
  int clampedWidth(int width) const;
};

// Per column, in display order, its identifier and width.
struct KeyBindingsTableColumnCustomization {
  static inline const QString& kUserDefaultsKey = PreferenceKeys::KeyBindingsTableColumnCustomization.key;

  struct Entry {
    QString identifier;
    int width = 0;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;

  // The default order and the ideal widths.
  static KeyBindingsTableColumnCustomization defaults();
  // Stored data; anything unreadable (or naming unknown, missing or repeated
  // columns) gives the defaults. Widths are kept inside the columns' limits.
  static KeyBindingsTableColumnCustomization decode(const std::optional<QByteArray>& data);
  QByteArray encode() const;

  bool operator==(const KeyBindingsTableColumnCustomization&) const = default;
};

}  // namespace editor
