/*
 * Shows a title, an explanation and a button that adds one application to the disabled ones. A
 * click asks the injected chooser, or the desktop's when none was given, and passes the path on to
 * a static helper that saves the extended list through the store. No list is kept here; the
 * store's configuration is the only state.
 */
#include "settings/DisabledApplicationListViewController.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/recording/PathChooser.h"
#include "settings/SettingsRowView.h"
#include "store/ConfigurationStore.h"

namespace settings {

DisabledApplicationListViewController::DisabledApplicationListViewController(
    ConfigurationStore& store, QWidget* parent, std::function<std::optional<QString>()> chooser)
    : QWidget(parent), m_store(store), m_chooser(std::move(chooser)) {
  setObjectName(QStringLiteral("disabled-application-chooser"));
  auto* title = new QLabel(tr("Disabled Applications"), this);
  QFont headline = title->font();
  headline.setWeight(QFont::DemiBold);
  title->setFont(headline);
  auto* explanation =
      footnote(tr("Orvane does not respond to its leader keys while a disabled application is in front."), this);
  m_choose = new QPushButton(tr("Choose Application…"), this);
  // In a dialog, push buttons are auto-default unless told otherwise, and Enter could then open
  // the chooser.
  m_choose->setAutoDefault(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(10);
  layout->addWidget(title);
  layout->addWidget(explanation);
  layout->addWidget(m_choose, 0, Qt::AlignLeft);
  layout->addStretch(1);
  connect(m_choose, &QPushButton::clicked, this, &DisabledApplicationListViewController::chooseApplication);
}

void DisabledApplicationListViewController::chooseApplication() {
  // The chooser reports a panel that returns no file itself.
  const std::optional<QString> path =
      m_chooser ? m_chooser() : editor::choosePath(editor::ChooseFileKind::application, window());
  // A cancelled chooser and an empty path both end here, before the store is touched.
  if (!path || path->isEmpty()) return;
  appendDisabledApplication(m_store, *path);
}

// Needs no widget, only the store. The path goes to the end of the list, so an existing order is
// kept, and a path already listed is added a second time.
void DisabledApplicationListViewController::appendDisabledApplication(ConfigurationStore& store, const QString& path) {
  QStringList paths = store.configuration().disabledApplications;
  paths << path;
  // The whole configuration is copied so that the save keeps all its other fields.
  AppConfiguration configuration = store.configuration();
  configuration.disabledApplications = paths;
  store.save(configuration, ConfigurationStore::WriteMode::synchronous);
}

}  // namespace settings
