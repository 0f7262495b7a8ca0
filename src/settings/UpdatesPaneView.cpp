/*
 * Builds the updates pane and keeps its copy button and pre-release checkbox in step with the
 * settings state. The constructor lays out a version section and a software update section, then
 * wires the controls to the model. State travels back to the widgets through refresh(), which runs
 * during construction, after a version copy and when the pane is shown. The pane keeps a reference
 * to the content object it is given, so that object must outlive it.
 */
#include "settings/UpdatesPaneView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "settings/SettingsContent.h"
#include "settings/SettingsRowView.h"
#include "ui/SystemColors.h"

namespace settings {

UpdatesPaneView::UpdatesPaneView(SettingsContent& content, QWidget* parent)
    : QWidget(parent), m_content(content), m_model(content) {
  setObjectName(QStringLiteral("updates-settings"));
  auto* version = new QLabel(AboutSettings::versionString());
  version->setObjectName(QStringLiteral("settings-plain-version-text"));
  version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette palette = version->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(palette));
  version->setPalette(palette);
  m_copy = new QPushButton(tr("Copy"));
  m_copy->setObjectName(QStringLiteral("settings-copy-version-button"));
  auto* versionRow = new QWidget;
  auto* versionLayout = new QHBoxLayout(versionRow);
  versionLayout->setContentsMargins(0, 0, 0, 0);
  versionLayout->setSpacing(8);
  versionLayout->addWidget(version, 0, Qt::AlignVCenter);
  versionLayout->addWidget(m_copy, 0, Qt::AlignVCenter);
  versionLayout->addStretch(1);

  m_changelog = new QPushButton(tr("Open Changelog"));
  m_changelog->setObjectName(QStringLiteral("settings-open-changelog-button"));
  m_preRelease = new QCheckBox(tr("Show pre-release notes"));
  m_preRelease->setObjectName(QStringLiteral("settings-pre-release-updates-toggle"));

  // Title and detail are chosen here once, by whether this is a packaged build, and stay fixed for
  // the life of the pane.
  const AboutSettings::UpdateTexts updates = AboutSettings::updateTexts(AboutSettings::isSystemPackage());
  auto* packageManager = new QLabel(updates.title);
  packageManager->setObjectName(QStringLiteral("settings-updates-package-manager-text"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  layout->addWidget(settingsSection(tr("Current Version"), {generalRow(tr("Version"), versionRow),
                                                            generalRow(tr("Release Notes"), stack({m_changelog}, 0))}));
  layout->addWidget(divider());
  layout->addWidget(settingsSection(
      tr("Software Update"),
      {generalRow(tr("Updates"),
                  stack({packageManager, footnote(updates.detail)}, 6)),
       generalRow(
           tr("Pre-release Notes"),
           stack({m_preRelease, footnote(tr("Open Changelog then shows the notes of pre-releases too."))}, 6))}));
  layout->addStretch(1);

  refresh();
  connect(m_copy, &QPushButton::clicked, this, [this] {
    // The QPointer turns null when the pane is deleted, so a callback that arrives late does
    // nothing instead of touching a dead widget.
    m_model.copyVersion([self = QPointer<UpdatesPaneView>(this)] {
      if (self) self->refresh();
    });
  });
  connect(m_changelog, &QPushButton::clicked, this, [this] { m_model.openChangelog(); });
  connect(m_preRelease, &QCheckBox::toggled, this, [this](bool on) { m_model.setAllowBetaUpdates(on); });
}

void UpdatesPaneView::refresh() {
  m_copy->setText(m_content.didCopyVersion ? tr("Copied") : tr("Copy"));
  // setChecked() emits toggled when the value changes, and the handler wired in the constructor
  // would then write the value just read back into the model. The blocker stops that until the end
  // of this method.
  const QSignalBlocker blocker(m_preRelease);
  m_preRelease->setChecked(m_model.allowBetaUpdates());
}

void UpdatesPaneView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page refreshes its mirrors only after its children came on screen.
  m_content.refreshAboutState();
  // Has to follow refreshAboutState(), or the widgets would show the state from before it.
  refresh();
}

}  // namespace settings
