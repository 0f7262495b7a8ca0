#pragma once
// Whether the new-binding panel composes a new binding or a copy of an
// existing one, with the texts the panel and its host show for each.
#include <QString>

namespace editor {

enum class InspectorDraftMode { newBinding, duplicate };

// "Add Key Binding" / "Duplicate Key Binding": the panel's title.
QString title(InspectorDraftMode mode);
// The undo name of the saved binding; always the title.
QString undoActionName(InspectorDraftMode mode);
QString subtitle(InspectorDraftMode mode);
QString discardAccessibilityLabel(InspectorDraftMode mode);
QString discardAlertTitle(InspectorDraftMode mode);
QString discardAlertMessage(InspectorDraftMode mode);

}  // namespace editor
