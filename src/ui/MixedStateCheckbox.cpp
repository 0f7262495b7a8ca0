/*
 * Forwards clicks to `action` and leaves the state to the owner.
 */
#include "ui/MixedStateCheckbox.h"

#include "ui/InspectorControls.h"

namespace ui {

MixedStateCheckbox::MixedStateCheckbox(const QString& title, QWidget* parent) : QCheckBox(title, parent) {
  setTristate(true);
  setFont(captionFont(font()));
  // Setting the state emits no `clicked`, so setState cannot run `action`.
  connect(this, &QCheckBox::clicked, this, [this] {
    if (action) action();
  });
}

void MixedStateCheckbox::setState(Qt::CheckState state) {
  if (checkState() != state) setCheckState(state);
}

}  // namespace ui
