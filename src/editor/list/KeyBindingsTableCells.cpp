/*
 * Gives an action's Target column text as one plain line, taking its description first and its
 * target otherwise.
 */
#include "editor/list/KeyBindingsTableCells.h"

#include <QTextDocument>

#include "editor/action/ActionDescriptionText.h"
#include "editor/list/BindingRowTexts.h"

namespace editor::table_cells {

QString labelText(const Action& action) {
  if (action.actionDescription && !action.actionDescription->isEmpty()) {
    const auto display = ActionDescriptionText::display(*action.actionDescription);
    if (display.form == ActionDescriptionText::Form::plain) return display.text;
    QTextDocument document;
    document.setHtml(display.text);
    const QString plain = document.toPlainText().simplified();
    // HTML can leave no text once its tags are gone; the description's plain form then stands in.
    return plain.isEmpty() ? ActionDescriptionText::plainText(*action.actionDescription) : plain;
  }
  return BindingRowTexts::targetDisplayText(action);
}

}  // namespace editor::table_cells
