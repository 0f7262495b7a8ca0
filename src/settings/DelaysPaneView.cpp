/*
 * Puts a secondary-coloured introduction and a thin divider above the delay rows, which do all the
 * work with the preferences.
 */
#include "settings/DelaysPaneView.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "settings/DelayOptionsView.h"
#include "settings/SettingsContent.h"
#include "ui/SystemColors.h"

namespace settings {

DelaysPaneView::DelaysPaneView(SettingsContent& content, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  auto* intro = new QLabel(tr("Tune how Orvane handles leader-key timing."), this);
  intro->setWordWrap(true);
  intro->setContentsMargins(0, 0, 0, 2);
  QPalette secondary = intro->palette();
  secondary.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(secondary));
  intro->setPalette(secondary);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  QPalette line = divider->palette();
  line.setColor(QPalette::WindowText, ui::SystemColors::separator(line));
  divider->setPalette(line);
  // The bindings are passed once, so the notes describe the configuration at the time the pane was
  // built. The false leaves out the hint-window row, which makes the items here the first three
  // rows and the advanced one.
  m_options = new DelayOptionsView(content.bindings(), false, content.services().userDefaults, this);
  layout->addWidget(intro);
  layout->addWidget(divider);
  layout->addWidget(m_options);
}

}  // namespace settings
