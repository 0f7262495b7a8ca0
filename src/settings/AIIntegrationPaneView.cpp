/*
 * Builds the settings pane that offers the integration guide, the two exports and the command-line
 * path, and supplies the desktop dialogs those exports need. The constructor creates the buttons
 * and wires their clicks; an export click hands a presenter, made of a save dialog and a warning
 * box, to AIIntegrationSupport, which decides when each is called. The copy button's label follows
 * a flag in the shared SettingsContent, so refresh() has to run after that flag changes. Callbacks
 * that may run later hold the pane through a QPointer.
 */
#include "settings/AIIntegrationPaneView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/Opener.h"
#include "settings/SettingsContent.h"
#include "settings/SettingsRowView.h"
#include "ui/FileDialogs.h"
#include "ui/SystemColors.h"

namespace settings {

namespace {
// A null parent is allowed and gives a box without an owner; otherwise the box belongs to the
// parent's whole window. The call returns only once the box is dismissed.
void showWarning(QWidget* parent, const QString& message, const QString& informativeText) {
  QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, parent ? parent->window() : nullptr);
  // Without this Qt guesses the format, and a message that looks like markup would be rendered as
  // rich text.
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(informativeText);
  box.exec();
}
}  // namespace

// Both lambdas capture a QPointer, not the raw widget. If the parent is destroyed before one of
// them runs, the pointer reads as null and the dialog gets no parent instead of a dangling one.
AIIntegrationSupport::ExportPresenter AIIntegrationPaneView::presenter(QWidget* parent) {
  QPointer<QWidget> owner(parent);
  AIIntegrationSupport::ExportPresenter presenter;
  presenter.chooseSaveLocation = [owner](const AIIntegrationSupport::SaveRequest& request) -> std::optional<QString> {
    ui::FileDialogRequest dialog;
    dialog.mode = ui::FileDialogRequest::Mode::save;
    dialog.title = request.title;
    dialog.startFolder = request.startFolder;
    dialog.proposedName = request.proposedFileName;
    // The filters come as one string in Qt's ";;" form, so "A (*.a);;B (*.b)" becomes two entries.
    // An empty string is skipped because splitting it would yield one empty filter.
    if (!request.nameFilter.isEmpty()) dialog.nameFilters = request.nameFilter.split(QStringLiteral(";;"));
    dialog.defaultSuffix = request.defaultSuffix;
    return ui::runFileDialog(dialog, owner);
  };
  presenter.showWarning = [owner](const QString& message, const QString& informativeText) {
    showWarning(owner, message, informativeText);
  };
  return presenter;
}

AIIntegrationPaneView::AIIntegrationPaneView(SettingsContent& content, QWidget* parent)
    : QWidget(parent), m_content(content) {
  setObjectName(QStringLiteral("ai-integration-settings"));
  auto* intro = new QLabel(
      tr("Use Orvane with AI assistants through the bundled command-line tool, Skill, or local MCP connector."));
  intro->setWordWrap(true);
  QPalette palette = intro->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(palette));
  intro->setPalette(palette);

  m_guide = new QPushButton(tr("Integration Guide"));
  m_guide->setObjectName(QStringLiteral("settings-integration-guide-button"));
  m_exportSkill = new QPushButton(tr("Export Skill..."));
  m_exportSkill->setObjectName(QStringLiteral("settings-export-skill-button"));
  m_exportConnector = new QPushButton(tr("Export Connector..."));
  m_exportConnector->setObjectName(QStringLiteral("settings-export-connector-button"));
  m_copyPath = new QPushButton(tr("Copy CLI Path"));
  m_copyPath->setObjectName(QStringLiteral("settings-copy-cli-path-button"));
  // The tooltip shows the path that a click copies, as both come from cliPath().
  m_copyPath->setToolTip(AIIntegrationSupport::cliPath());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  layout->addWidget(intro);
  layout->addWidget(settingsSection(tr("Documentation"), generalRow(tr("Guide"), stack({m_guide}, 0))));
  layout->addWidget(divider());
  layout->addWidget(settingsSection(tr("Exports"), {generalRow(tr("Skill"), stack({m_exportSkill}, 0)),
                                                    generalRow(tr("Claude"), stack({m_exportConnector}, 0))}));
  layout->addWidget(divider());
  layout->addWidget(settingsSection(tr("Command-Line Tool"), generalRow(tr("CLI Path"), stack({m_copyPath}, 0))));
  // The stretch takes up spare height, which keeps the sections together at the top.
  layout->addStretch(1);

  connect(m_guide, &QPushButton::clicked, this, &AIIntegrationPaneView::openInstallGuide);
  connect(m_exportSkill, &QPushButton::clicked, this, [this] {
    const QStringList candidates = AIIntegrationSupport::skillSourceCandidates(QCoreApplication::applicationDirPath());
    // The writer captures the candidates by reference. That holds only because exportSkillZip
    // calls the writer before it returns and does not keep it.
    AIIntegrationSupport::exportSkillZip(presenter(this), [&candidates](const QString& destination) {
      return AIIntegrationSupport::createSkillArchive(destination, candidates);
    });
  });
  connect(m_exportConnector, &QPushButton::clicked, this, [this] {
    AIIntegrationSupport::exportMCPB(presenter(this), [](const QString& destination) {
      return AIIntegrationSupport::createMCPBArchive(destination);
    });
  });
  connect(m_copyPath, &QPushButton::clicked, this, [this] {
    AIIntegrationSupport::copyCLIPath(m_content, AIIntegrationSupport::cliPath(),
                                      [self = QPointer<AIIntegrationPaneView>(this)] {
                                        // The label changes back after a delay, by which time the
                                        // pane may be gone, hence the check.
                                        if (self) self->refresh();
                                      });
  });
  // The flag lives in SettingsContent and not in the pane, so a pane built while it is still set
  // must start with "Copied".
  refresh();
}

void AIIntegrationPaneView::refresh() {
  m_copyPath->setText(m_content.didCopyCLIPath ? tr("Copied") : tr("Copy CLI Path"));
}

void AIIntegrationPaneView::openInstallGuide() {
  const std::optional<QString> guide =
      AIIntegrationSupport::installGuidePath(AIIntegrationSupport::resourceDirectory());
  if (!guide) {
    showWarning(this, tr("Install guide not found."),
                tr("The Orvane install guide is missing from this installation."));
    return;
  }
  // Used both when there is no opener and as the opener's failure callback. It owns a copy of the
  // path and holds the pane weakly, so it still works if it is called after this method has
  // returned.
  const auto cannotOpen = [self = QPointer<AIIntegrationPaneView>(this), path = *guide] {
    showWarning(self, tr("The integration guide could not be opened."),
                tr("No application on this desktop opens \u201C%1\u201D. Install a web browser, or open the file "
                   "yourself.")
                    .arg(path));
  };
  platform::Opener* opener = m_content.services().opener.get();
  if (!opener) {
    cannotOpen();
    return;
  }
  opener->openURL(QUrl::fromLocalFile(*guide), cannotOpen);
}

}  // namespace settings
