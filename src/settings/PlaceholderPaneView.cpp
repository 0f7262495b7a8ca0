/*
 * Builds a simple page from top to bottom: a heading, the hint-window delay control on the general
 * pane only, and a dimmed note. Everything is set up once in the constructor, and the widgets
 * belong to the page.
 */
#include "settings/PlaceholderPaneView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "settings/DelayOptionsView.h"
#include "settings/SettingsContent.h"
#include "ui/SystemColors.h"

PlaceholderPaneView::PlaceholderPaneView(SettingsContent& content, const QString& title, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  auto* heading = new QLabel(title, this);
  QFont bold = heading->font();
  bold.setBold(true);
  // Scales from the inherited size, so a 10-point font gives an 11.5-point heading.
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  heading->setFont(bold);
  layout->addWidget(heading);
  if (content.pane() == OrvaneSettingsPane::general) {
    layout->addWidget(new HintWindowDelaySettingView(content.services().userDefaults, this));
  }
  auto* note = new QLabel(tr("More settings of this pane come in a later version of Orvane."), this);
  note->setWordWrap(true);
  QPalette secondary = note->palette();
  secondary.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(secondary));
  note->setPalette(secondary);
  layout->addWidget(note);
  // Takes up the spare height, keeping the rows at the top.
  layout->addStretch(1);
}
