/*
 * Builds the sheet around the leader-key editor and connects it to the stored setting. Each report
 * from the editor goes to the setting first, then the error row is redrawn from it, and only a
 * valid key is passed on to the caller's callback. No edit waits for the Done button, so closing
 * the sheet in another way undoes nothing.
 */
#include "settings/DefaultLeaderKeySheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/recording/LeaderKeyView.h"
#include "editor/recording/UserDefaultsShortcutStore.h"
#include "settings/SettingsContent.h"
#include "settings/SettingsRowView.h"
#include "ui/InspectorControls.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace settings {

DefaultLeaderKeySheet::DefaultLeaderKeySheet(SettingsContent& content, std::function<void()> changed, QWidget* parent)
    : QDialog(parent),
      m_setting(content),
      m_changed(std::move(changed)),
      m_shortcuts(std::make_unique<editor::UserDefaultsShortcutStore>(content.userDefaults())) {
  setObjectName(QStringLiteral("default-leader-key-sheet"));
  setWindowTitle(tr("Default Leader Key"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(390);

  auto* title = new QLabel(tr("Default Leader Key"), this);
  QFont headline = title->font();
  headline.setWeight(QFont::DemiBold);
  title->setFont(headline);
  auto* explanation = footnote(
      tr("New key bindings use this leader key until you choose another shortcut while creating them."), this);
  // Replaces the font that footnote() set with the dialog's normal one.
  explanation->setFont(font());

  editor::LeaderKeyView::Environment environment;
  // The editor gets a bare pointer; m_shortcuts keeps the ownership.
  environment.shortcutStore = m_shortcuts.get();
  environment.engine = content.services().keyEngine;
  m_editor = new editor::LeaderKeyView(
      content.defaultLeaderKey,
      [this](const editor::LeaderKeyEditorState::Result& result) {
        // Must run before refreshError(), which reads the report that handleResult() keeps.
        m_setting.handleResult(result);
        refreshError();
        if (std::holds_alternative<LeaderKey>(result) && m_changed) m_changed();
      },
      environment, this);

  m_errorRow = new QWidget(this);
  auto* errorLayout = new QHBoxLayout(m_errorRow);
  errorLayout->setContentsMargins(0, 0, 0, 0);
  errorLayout->setSpacing(4);
  m_errorIcon = new QLabel(m_errorRow);
  m_error = new QLabel(m_errorRow);
  m_error->setObjectName(QStringLiteral("default-leader-key-error"));
  m_error->setWordWrap(true);
  m_error->setFont(ui::captionFont(m_error->font()));
  QPalette red = m_error->palette();
  red.setColor(QPalette::WindowText, ui::SystemColors::red(red));
  m_error->setPalette(red);
  // Measured after the caption font is set, so that the icon is as high as one line of the
  // message.
  const int size = m_error->fontMetrics().height();
  m_errorIcon->setPixmap(ui::symbolPixmap(QStringLiteral("exclamationmark.circle.fill"), ui::SystemColors::red(red),
                                          QSize(size, size), devicePixelRatioF()));
  // Keeps the icon beside the first line when a long message wraps.
  errorLayout->addWidget(m_errorIcon, 0, Qt::AlignTop);
  errorLayout->addWidget(m_error, 1);

  m_done = new QPushButton(tr("Done"), this);
  m_done->setDefault(true);
  m_done->setAutoDefault(true);
  connect(m_done, &QPushButton::clicked, this, [this] {
    // Repeats what a listener to finished may do; closeSheet() only sets a flag to false, so a
    // second call changes nothing.
    m_setting.closeSheet();
    accept();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_done);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  layout->addWidget(title);
  layout->addWidget(explanation);
  layout->addWidget(m_editor);
  layout->addWidget(m_errorRow);
  layout->addLayout(buttons);
  // Hides the row at the start, unless the last report kept in the content is an error.
  refreshError();
}

// Defined here because the header only forward-declares the store, and unique_ptr needs the
// complete type to delete it.
DefaultLeaderKeySheet::~DefaultLeaderKeySheet() = default;

void DefaultLeaderKeySheet::refreshError() {
  const auto message = m_setting.errorMessage();
  m_error->setText(message.value_or(QString()));
  // Hiding the whole row takes the icon away too, and the layout gives its space back.
  m_errorRow->setVisible(message.has_value());
}

}  // namespace settings
