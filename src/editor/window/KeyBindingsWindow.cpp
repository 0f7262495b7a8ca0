#include "editor/window/KeyBindingsWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

#include "common/Clock.h"

namespace editor {

// The window's alerts as message boxes over it.
class KeyBindingsWindow::WidgetAlertPresenter final : public KeyBindingsAlertPresenter {
 public:
  explicit WidgetAlertPresenter(QWidget* window) : m_window(window) {}

  int runModal(const KeyBindingsAlert& alert) override {
    bool unused = false;
    return run(alert, QString(), unused);
  }
  int runModalWithCheckbox(const KeyBindingsAlert& alert, const QString& checkboxTitle, bool& checked) override {
    return run(alert, checkboxTitle, checked);
  }

 private:
  int run(const KeyBindingsAlert& alert, const QString& checkboxTitle, bool& checked) {
    QMessageBox box(m_window);
    box.setWindowModality(Qt::WindowModal);
    switch (alert.style) {
      case KeyBindingsAlert::Style::informational: box.setIcon(QMessageBox::Information); break;
      case KeyBindingsAlert::Style::warning: box.setIcon(QMessageBox::Warning); break;
      case KeyBindingsAlert::Style::critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    std::vector<QAbstractButton*> buttons;
    const auto& titles = alert.buttons.empty()
                             ? std::vector<KeyBindingsAlert::Button>{{QObject::tr("OK"), KeyBindingsAlert::KeyEquivalent::returnKey}}
                             : alert.buttons;
    for (size_t i = 0; i < titles.size(); ++i) {
      // Buttons keep the order the alert lists them in, first on the right.
      auto* button = box.addButton(titles[i].title, i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
      if (titles[i].keyEquivalent == KeyBindingsAlert::KeyEquivalent::returnKey) box.setDefaultButton(button);
      if (titles[i].keyEquivalent == KeyBindingsAlert::KeyEquivalent::escape) box.setEscapeButton(button);
      buttons.push_back(button);
    }
    QCheckBox* checkbox = nullptr;
    if (!checkboxTitle.isEmpty()) {
      checkbox = new QCheckBox(checkboxTitle, &box);
      box.setCheckBox(checkbox);
    }
    box.exec();
    checked = checkbox && checkbox->isChecked();
    const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    if (it == buttons.end()) {
      // Closed without a button: the escape button's answer, else the last.
      for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i].keyEquivalent == KeyBindingsAlert::KeyEquivalent::escape) return static_cast<int>(i);
      return static_cast<int>(titles.size()) - 1;
    }
    return static_cast<int>(it - buttons.begin());
  }

  QWidget* m_window;
};

KeyBindingsWindow::KeyBindingsWindow(Dependencies dependencies, QWidget* parent)
    : QMainWindow(parent), m_d(std::move(dependencies)) {
  Q_ASSERT(m_d.store && m_d.preferences && m_d.notifications);
  setWindowTitle(tr("Key Bindings"));
  setMinimumSize(852, 568);
  if (!m_d.scheduler) {
    m_ownScheduler = std::make_unique<common::QtScheduler>();
    m_d.scheduler = m_ownScheduler.get();
  }
  if (!m_d.alerts) {
    m_ownAlerts = std::make_unique<WidgetAlertPresenter>(this);
    m_d.alerts = m_ownAlerts.get();
  }
  m_deleteAction = new QAction(tr("Delete"), this);
  m_deleteAction->setEnabled(false);
  connect(m_deleteAction, &QAction::triggered, this, [this] {
    if (m_deleteRoute) m_deleteRoute();
  });
  addAction(m_deleteAction);

  m_state = std::make_unique<KeyBindingsContentState>(*m_d.store, *m_d.preferences, *m_d.notifications,
                                                      *m_d.scheduler, *m_d.alerts, *this, m_d.state);
  setCentralWidget(new QLabel(tr("Key Bindings"), this));
}

KeyBindingsWindow::~KeyBindingsWindow() {
  // The state's observers go before the widgets they reach.
  m_state.reset();
}

void KeyBindingsWindow::revealRow(const QUuid& id) { m_state->showRow(id); }

void KeyBindingsWindow::openNewKeyBindingPanel() { m_state->openNewKeyBindingPanel(); }

void KeyBindingsWindow::focusSearchField() { m_state->focusQuickFilter(); }

void KeyBindingsWindow::installDeleteMenuRoute(bool canDelete, std::function<void()> onDelete) {
  m_deleteRoute = std::move(onDelete);
  m_deleteAction->setEnabled(canDelete);
}

void KeyBindingsWindow::focusKeyBindingsList() {}

void KeyBindingsWindow::disableUnderlyingTableTypeSelect() {}

void KeyBindingsWindow::stateDidChange() {}

void KeyBindingsWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted() && m_d.windowDidClose) m_d.windowDidClose();
}

void KeyBindingsWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!m_didAppear) {
    m_didAppear = true;
    m_state->viewDidAppear();
  }
}

}  // namespace editor
