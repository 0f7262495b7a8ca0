/*
 * Stacks the delay rows, pairing each preference's control with the texts computed from the
 * bindings. Every row goes through one helper, which also records item and control for the
 * accessors, except the hint-window row, which is a widget of its own. The last row sits in a
 * collapsible group whose state is kept in the user defaults. The description model lives only
 * during construction, since the row widgets put its texts into their own labels.
 */
#include "settings/DelayOptionsView.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "model/PreferenceKeys.h"
#include "platform/UserDefaults.h"
#include "settings/BoundedDelay.h"
#include "settings/DelayControlsWidget.h"
#include "settings/DelaySettingItemView.h"
#include "ui/SymbolIcon.h"

namespace settings {

// The control is created without a parent because the row widget adopts it.
HintWindowDelaySettingView::HintWindowDelaySettingView(std::shared_ptr<platform::UserDefaults> defaults,
                                                       QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_control = new HintWindowDelayControl(std::move(defaults));
  // The hint-window row has no note whatever the bindings are, so the model can be built without
  // them.
  const DelayOptionsDescriptionModel model(std::nullopt);
  layout->addWidget(new DelaySettingItemView(model.rows[DelayOptionsDescriptionModel::hintWindow], m_control, {}, this));
}

DelayOptionsView::DelayOptionsView(const std::optional<std::vector<FlatKeysAndActionRow>>& bindings,
                                   bool showsHintWindowDelay, std::shared_ptr<platform::UserDefaults> defaults,
                                   QWidget* parent)
    : QWidget(parent), m_defaults(std::move(defaults)) {
  using M = DelayOptionsDescriptionModel;
  const M model(bindings);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  // Appends to both vectors together, so the same index in items() and controls() means the same
  // row. The item has no parent here; adding it to a layout that is already installed on a widget
  // gives it one.
  auto addItem = [&](const DelaySetting& setting, M::RowIndex row, std::function<bool()> showsWarning,
                     QVBoxLayout* into) {
    auto* control = makeDelaySettingControl(setting, m_defaults);
    auto* item = new DelaySettingItemView(model.rows[row], control, std::move(showsWarning));
    into->addWidget(item);
    m_items.push_back(item);
    m_controls.push_back(control);
    return std::pair{item, control};
  };
  addItem(DelaySettings::suppressionAfterTyping, M::suppressionAfterTyping, {}, layout);
  // The warning callback holds its own share of the defaults, so it does not depend on this view's
  // members.
  const std::shared_ptr<platform::UserDefaults> defaultsForWarning = m_defaults;
  auto [activationItem, activationControl] = addItem(
      DelaySettings::activation, M::activation,
      [defaultsForWarning] { return DelaySettings::showsActivationDelayWarning(*defaultsForWarning); }, layout);
  // The warning is judged from the stored preference, so it has to be evaluated again after each
  // change of the control.
  connect(activationControl, &BoundedDelayControl::valueChanged, activationItem, &DelaySettingItemView::refresh);
  addItem(DelaySettings::tapLeaderIdleTimeout, M::tapLeaderIdleTimeout, {}, layout);
  // This row is not entered in the vectors, so the index of the single-modifier row stays 3
  // whether or not it is shown.
  if (showsHintWindowDelay) layout->addWidget(new HintWindowDelaySettingView(m_defaults, this));

  m_advanced = new QToolButton(this);
  m_advanced->setText(tr("Advanced"));
  m_advanced->setAutoRaise(true);
  m_advanced->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_advanced->setIconSize(QSize(10, 10));
  m_advancedContent = new QWidget(this);
  auto* advanced = new QVBoxLayout(m_advancedContent);
  advanced->setContentsMargins(0, 4, 0, 0);
  addItem(DelaySettings::singleModifierTapMaximumDuration, M::singleModifierTap, {}, advanced);
  layout->addWidget(m_advanced, 0, Qt::AlignLeft);
  layout->addWidget(m_advancedContent);
  layout->addStretch(1);
  // A disclosure: the chevron tells the state, the button is never shown pressed.
  connect(m_advanced, &QToolButton::clicked, this, [this] {
    // isVisibleTo asks whether the content would show along with this view; isVisible would also
    // be false while the window itself is hidden, even for an expanded group.
    const bool expanded = !m_advancedContent->isVisibleTo(this);
    m_defaults->setBool(PreferenceKeys::DelayOptionsAdvancedExpanded, expanded);
    setAdvancedExpanded(expanded);
  });
  // Restores the stored state directly, without writing it back as a click does.
  setAdvancedExpanded(m_defaults->boolValue(PreferenceKeys::DelayOptionsAdvancedExpanded));
}

// Icon, visibility and accessible description change together here, so that sighted users and
// screen readers get the same state.
void DelayOptionsView::setAdvancedExpanded(bool expanded) {
  m_advanced->setIcon(ui::symbolIcon(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                     QPalette::WindowText));
  m_advancedContent->setVisible(expanded);
  m_advanced->setAccessibleDescription(expanded ? tr("Expanded") : tr("Collapsed"));
}

}  // namespace settings
