/*
 * Defines the table's columns and turns the user's column order and widths into JSON and back.
 * Decoding checks each entry against the fixed column list and gives up on the whole layout at the
 * first mismatch, so a decoded result names each column exactly once. Only widths outside a
 * column's limits are corrected instead.
 */
#include "editor/list/KeyBindingsTableColumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

#include "editor/EditorText.h"

namespace editor {

const std::vector<KeyBindingsTableColumn>& KeyBindingsTableColumn::all() {
  using Column = KeyBindingSortDescriptor::Column;
  // Built once on the first call and kept, so pointers from withIdentifier stay valid. The order
  // is that of ColumnIndex in KeyBindingsTableCells.h.
  static const std::vector<KeyBindingsTableColumn> columns{
      {QStringLiteral("keys"), localized("Shortcut"), 71, 84, std::nullopt, Column::trigger},
      {QStringLiteral("action"), localized("Action"), 120, 120, std::nullopt, Column::action},
      {QStringLiteral("target"), localized("Target"), 142, 142, std::nullopt, Column::target},
      {QStringLiteral("scope"), localized("Scope"), 48, 48, std::nullopt, Column::scope},
      {QStringLiteral("status"), localized("Enabled"), 42, 56, 72, Column::enabled},
  };
  return columns;
}

const KeyBindingsTableColumn* KeyBindingsTableColumn::withIdentifier(const QString& identifier) {
  for (const auto& column : all()) {
    if (column.identifier == identifier) return &column;
  }
  return nullptr;
}

// Without a maximum only the lower limit applies. For "status" (42 to 72), 30 becomes 42 and 100
// becomes 72.
int KeyBindingsTableColumn::clampedWidth(int width) const {
  width = std::max(width, minimumWidth);
  if (maximumWidth) width = std::min(width, *maximumWidth);
  return width;
}

KeyBindingsTableColumnCustomization KeyBindingsTableColumnCustomization::defaults() {
  KeyBindingsTableColumnCustomization customization;
  for (const auto& column : KeyBindingsTableColumn::all()) {
    customization.entries.push_back({column.identifier, column.idealWidth});
  }
  return customization;
}

KeyBindingsTableColumnCustomization KeyBindingsTableColumnCustomization::decode(
    const std::optional<QByteArray>& data) {
  if (!data) return defaults();
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return defaults();
  const QJsonValue columns = document.object().value(QStringLiteral("columns"));
  if (!columns.isArray()) return defaults();
  KeyBindingsTableColumnCustomization customization;
  QSet<QString> seen;
  for (const QJsonValue& value : columns.toArray()) {
    const QJsonObject object = value.toObject();
    const QString identifier = object.value(QStringLiteral("id")).toString();
    const QJsonValue width = object.value(QStringLiteral("width"));
    const auto* column = KeyBindingsTableColumn::withIdentifier(identifier);
    if (!column || seen.contains(identifier) || !width.isDouble()) return defaults();
    const double w = width.toDouble();
    // Checked before the cast below, so the value fits an int. The cast drops the fraction: 90.9
    // for "keys" is stored as 90.
    if (!(w >= 0 && w < 100000)) return defaults();
    seen.insert(identifier);
    customization.entries.push_back({identifier, column->clampedWidth(static_cast<int>(w))});
  }
  // Each entry is known and unrepeated by now, so equal counts mean that no column is missing.
  if (customization.entries.size() != KeyBindingsTableColumn::all().size()) return defaults();
  return customization;
}

// The array's order carries the display order, so entries must be written in sequence.
QByteArray KeyBindingsTableColumnCustomization::encode() const {
  QJsonArray columns;
  for (const auto& entry : entries) {
    columns.append(QJsonObject{{QStringLiteral("id"), entry.identifier}, {QStringLiteral("width"), entry.width}});
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("columns"), columns}}).toJson(QJsonDocument::Compact);
}

}  // namespace editor
