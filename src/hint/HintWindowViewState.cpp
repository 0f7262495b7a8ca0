/*
 * Builds the texts the hint panel draws or hands to accessibility, each computed from its
 * arguments and the current translation, with no state kept here. The header label joins the
 * context keys with the search texts, and the row labels join a key with its hint and with
 * previews of the keys that can follow it.
 */
#include "hint/HintWindowViewState.h"

#include "hint/HintTranslation.h"

namespace HintViewTexts {

QString ready() { return HintTranslation::tr("Ready"); }
QString search() { return HintTranslation::tr("Search"); }
QString closeHints() { return HintTranslation::tr("Close hints"); }

// No query and an empty one look the same here, so search mode with nothing typed still reads out
// a placeholder.
QString queryText(const std::optional<QString>& query) {
  if (query && !query->isEmpty()) return *query;
  return HintTranslation::tr("Type to search");
}

QString searchTriggerHint(const QString& keyName) {
  return HintTranslation::tr("Press %1 to search").arg(keyName);
}

QString headerAccessibilityLabel(const HintWindowViewState& state) {
  if (state.isSearchMode()) {
    QStringList parts{search()};
    parts << state.contextKeyNames;
    parts << queryText(state.searchQuery);
    return parts.join(QStringLiteral(", "));
  }
  if (!state.contextKeyNames.isEmpty()) return state.contextKeyNames.join(QStringLiteral(", "));
  return ready();
}

// A row "G" with hint "Git", two subrows and previews "C" labelled "Commit" and "P" without a
// label reads "G, Git, <continuation>: C Commit, P".
QString rowAccessibilityLabel(const HintWindowRow& row) {
  if (row.subrowCount <= 0) return row.keyName + QStringLiteral(", ") + row.hint;
  QStringList previews;
  for (const auto& preview : row.childPreviews)
    previews << (preview.label ? preview.keyName + QLatin1Char(' ') + *preview.label : preview.keyName);
  const QString joined = previews.join(QStringLiteral(", "));
  QString label = row.keyName;
  if (!row.hint.isEmpty()) label += QStringLiteral(", ") + row.hint;
  label += QStringLiteral(", ") + continuationText(row.subrowCount);
  if (!joined.isEmpty()) label += QStringLiteral(": ") + joined;
  return label;
}

QString classicRowAccessibilityLabel(const HintWindowRow& row) {
  return row.keyName + QStringLiteral(", ") + row.classicHintText();
}

QString rowToolTip(const HintWindowRow& row) { return row.targetApplicationPath.value_or(row.classicHintText()); }

}  // namespace HintViewTexts
