#include "editor/window/NewKeyBindingPanelView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "common/KeyNames.h"
#include "editor/inspector/InspectorSectionView.h"
#include "editor/inspector/KeyBindingShortcutSectionView.h"
#include "editor/list/FindingViews.h"
#include "editor/window/KeyBindingsContentState.h"
#include "ui/InspectorControls.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

// A strip on the text-background colour: the header and the footer.
class TextBackgroundStrip : public QWidget {
 public:
  explicit TextBackgroundStrip(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
  }
};

QFrame* makeDivider(QWidget* parent) {
  auto* divider = new QFrame(parent);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setFixedHeight(1);
  QPalette palette = divider->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::separator(parent->palette()));
  divider->setPalette(palette);
  return divider;
}

// The footer's conflict cards, each at its natural height for the width it
// gets: the footer asks for all of them, and where the panel has less room
// they scroll (at least the first card shows whole, room allowing) instead
// of being pressed until their lines run into each other.
class FooterCardsScroller final : public QScrollArea {
 public:
  FooterCardsScroller(QWidget* cards, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(cards);
    viewport()->setAutoFillBackground(false);
    cards->setAutoFillBackground(false);
  }

  // To be called when the cards change.
  void cardsChanged() {
    if (widget()->layout()) widget()->layout()->invalidate();
    updateGeometry();
  }

  QSize sizeHint() const override { return {widget()->sizeHint().width(), heightOf(widget())}; }
  QSize minimumSizeHint() const override {
    const QLayout* cards = widget()->layout();
    const QLayoutItem* first = cards && cards->count() > 0 ? cards->itemAt(0) : nullptr;
    const int firstHeight = first && first->widget() ? heightOf(first->widget()) : 0;
    return {0, std::min(heightOf(widget()), firstHeight)};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    if (viewport()->width() == m_width) return;
    m_width = viewport()->width();
    updateGeometry();
  }

 private:
  // A widget's height at the width the cards get (its own hint before the
  // scroller was first laid out: its width till then means nothing).
  int heightOf(const QWidget* content) const {
    if (m_width > 0 && content->hasHeightForWidth()) return content->heightForWidth(m_width);
    return content->sizeHint().height();
  }

  int m_width = 0;
};

// While a pop-up (a drop-down's list, a menu) is open, the keys it takes to
// choose or to close belong to it: the shortcut override it gets is marked
// taken, so none of the panel's window-wide keys fires after it.
class PopupKeysGuard final : public QObject {
 public:
  explicit PopupKeysGuard(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    QWidget* popup = QApplication::activePopupWidget();
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!popup || !widget || (widget != popup && !popup->isAncestorOf(widget))) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) event->accept();
    return false;
  }
};

}  // namespace

NewKeyBindingPanelView::NewKeyBindingPanelView(KeyBindingsContentState& state, Dependencies dependencies,
                                               QWidget* parent)
    : QWidget(parent), m_state(state), m_deps(std::move(dependencies)) {
  setObjectName(QStringLiteral("new-key-binding-inspector"));
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new TextBackgroundStrip(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(12, 12, 12, 12);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  m_title = new QLabel(header);
  m_title->setObjectName(QStringLiteral("new-key-binding-inspector-title"));
  QFont headline = m_title->font();
  headline.setWeight(QFont::DemiBold);
  m_title->setFont(headline);
  texts->addWidget(m_title);
  m_subtitle = makeSecondaryCaption(QString(), false, header);
  texts->addWidget(m_subtitle);
  headerRow->addLayout(texts, 1);
  headerRow->addSpacing(8);
  m_close = new QToolButton(header);
  m_close->setObjectName(QStringLiteral("new-key-binding-inspector-close-button"));
  m_close->setAutoRaise(true);
  m_close->setIcon(ui::symbolIcon(QStringLiteral("xmark")));
  m_close->setIconSize(QSize(12, 12));
  connect(m_close, &QToolButton::clicked, this, [this] { discard(); });
  headerRow->addWidget(m_close, 0, Qt::AlignTop);
  column->addWidget(header);
  column->addWidget(makeDivider(this));

  m_inspectorHolder = new QWidget(this);
  auto* holder = new QVBoxLayout(m_inspectorHolder);
  holder->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_inspectorHolder, 1);
  column->addWidget(makeDivider(this));

  // The footer, in three strips on the column: the message, the conflict
  // cards and the buttons. The cards' strip alone gives way where the panel
  // is short (their scroller asks for no height for width, which would make
  // all of it a least height), the two others keep theirs.
  m_messageStrip = new TextBackgroundStrip(this);
  auto* messageColumn = new QVBoxLayout(m_messageStrip);
  messageColumn->setContentsMargins(12, 12, 12, 0);
  m_message = new ui::InspectorValidationMessage(QString(), m_messageStrip);
  m_message->setObjectName(QStringLiteral("new-key-binding-inspector-validation-message"));
  messageColumn->addWidget(m_message);
  column->addWidget(m_messageStrip);

  m_cardsStrip = new TextBackgroundStrip(this);
  auto* cardsColumn = new QVBoxLayout(m_cardsStrip);
  m_footerRows = new QWidget;
  auto* rows = new QVBoxLayout(m_footerRows);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  m_footerCards = new FooterCardsScroller(m_footerRows, m_cardsStrip);
  m_footerCards->setObjectName(QStringLiteral("new-key-binding-inspector-conflict-cards"));
  cardsColumn->addWidget(m_footerCards);
  column->addWidget(m_cardsStrip);

  m_buttonsStrip = new TextBackgroundStrip(this);
  auto* buttons = new QHBoxLayout(m_buttonsStrip);
  m_discard = new QPushButton(tr("Discard"), m_buttonsStrip);
  m_discard->setObjectName(QStringLiteral("new-key-binding-inspector-discard-button"));
  m_discard->setAutoDefault(false);
  connect(m_discard, &QPushButton::clicked, this, [this] { discard(); });
  m_save = new QPushButton(tr("Save"), m_buttonsStrip);
  m_save->setObjectName(QStringLiteral("new-key-binding-inspector-save-button"));
  m_save->setAutoDefault(false);
  makeProminent(m_save);
  connect(m_save, &QPushButton::clicked, this, [this] { attemptSave(); });
  m_saveBadge = new ui::KeyboardHintBadge(common::shortcutText(common::kCtrlModifierFlag, QStringLiteral("S")), m_save);
  buttons->addWidget(m_discard);
  buttons->addStretch(1);
  buttons->addWidget(m_save);
  column->addWidget(m_buttonsStrip);

  // The panel's keys, while it is on screen in the active window.
  const auto addShortcut = [this](const QKeySequence& keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
  };
  addShortcut(QKeySequence(Qt::Key_Return), [this] { attemptSave(); });
  addShortcut(QKeySequence(Qt::Key_Enter), [this] { attemptSave(); });
  addShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { attemptSave(); });
  addShortcut(QKeySequence(Qt::Key_Escape), [this] { discard(); });
  new PopupKeysGuard(this);
  m_observer = m_state.addChangeObserver([this] { refresh(); });
  refresh();
}

NewKeyBindingPanelView::~NewKeyBindingPanelView() {
  *m_alive = false;
  m_state.removeChangeObserver(m_observer);
  // The inspector reaches the panel until it is gone.
  delete m_inspector;
}

NewKeyBindingPanelView::Session::Session(KeyBindingsContentState& state, NewKeyBindingPanelView& view,
                                         const FlatKeysAndActionRow& draft)
    : host(state, view), model(state.newBindingPanel().draftMode(), draft, host) {}

void NewKeyBindingPanelView::startPanel(const FlatKeysAndActionRow& draft) {
  m_draftID = draft.id;
  if (m_inspector) {
    m_inspector->hide();
    m_inspector->setParent(nullptr);
    // The retired inspector reaches its panel until it is gone.
    connect(m_inspector, &QObject::destroyed, [retired = m_session] {});
    m_inspector->deleteLater();
  }
  m_session = std::make_shared<Session>(m_state, *this, draft);
  m_model = &m_session->model;
  m_inspector = new KeyBindingInspectorPanelView(m_model->inspectorHost(), m_deps, m_inspectorHolder);
  m_inspector->setObjectName(QStringLiteral("new-key-binding-inspector-panel"));
  m_inspectorHolder->layout()->addWidget(m_inspector);
  m_footerSignature.clear();
}

void NewKeyBindingPanelView::scheduleRefresh() {
  // Also while refreshing: what the inspector reports as its inputs are
  // handed in is shown on the next turn, not by handing them in again now.
  if (m_refreshScheduled) return;
  m_refreshScheduled = true;
  std::weak_ptr<bool> alive = m_alive;
  QTimer::singleShot(0, this, [this, alive] {
    if (!alive.lock()) return;
    m_refreshScheduled = false;
    refresh();
  });
}

void NewKeyBindingPanelView::refresh() {
  if (m_refreshing) {
    scheduleRefresh();
    return;
  }
  const auto& draft = m_state.newBindingPanel().draft();
  if (!draft) return;  // closed and cleared: keep what was shown until the next draft
  m_refreshing = true;
  if (!m_model || m_draftID != draft->id) startPanel(*draft);
  m_model->setEnvironment(newKeyBindingPanelEnvironment(
      m_state, m_deps.reservedTriggerKeyCode ? m_deps.reservedTriggerKeyCode() : std::nullopt));
  m_inspector->setInputs(m_model->inspectorInputs());
  m_title->setText(m_model->title());
  m_subtitle->setText(m_model->subtitle());
  m_close->setAccessibleName(m_model->discardAccessibilityLabel());
  m_close->setToolTip(m_model->discardAccessibilityLabel());
  refreshFooter();
  m_refreshing = false;
}

void NewKeyBindingPanelView::refreshFooter() {
  const auto message = m_model->validationMessage();
  m_messageStrip->setVisible(message.has_value());
  m_message->setVisible(message.has_value());
  if (message) m_message->setMessage(*message);
  const bool badge = m_model->saveBadgeActive();
  m_saveBadge->setActive(badge);
  m_save->setContentsMargins(0, 0, badge ? 10 : 0, 0);

  const bool rowsShown = m_model->showsFooterConflictRows();
  const auto reserved = rowsShown ? m_model->reservedTriggerConflicts() : std::vector<ReservedTriggerConflict>{};
  const auto hold = rowsShown ? m_model->holdLeaderTapBehaviorConflicts() : std::vector<HoldLeaderTapBehaviorConflict>{};
  const QString joined = findingsSignature(std::nullopt, {}, hold, reserved);
  const bool cards = !reserved.empty() || !hold.empty();
  m_cardsStrip->setVisible(cards);
  // 12 points around the footer's parts, 8 between them.
  constexpr int kPadding = 12, kSpacing = 8;
  m_cardsStrip->layout()->setContentsMargins(kPadding, message ? kSpacing : kPadding, kPadding, 0);
  m_buttonsStrip->layout()->setContentsMargins(kPadding, message || cards ? kSpacing : kPadding, kPadding, kPadding);
  if (joined == m_footerSignature) return;
  m_footerSignature = joined;
  clearLayoutLater(m_footerRows->layout());
  for (const auto& conflict : reserved) {
    m_footerRows->layout()->addWidget(new ReservedTriggerConflictRowView(conflict, false, {}, m_footerRows));
  }
  for (const auto& conflict : hold) {
    m_footerRows->layout()->addWidget(new HoldLeaderTapBehaviorConflictRowView(conflict, false, {}, m_footerRows));
  }
  static_cast<FooterCardsScroller*>(m_footerCards)->cardsChanged();
}

void NewKeyBindingPanelView::attemptSave() {
  if (!m_model || !isVisible()) return;
  m_model->attemptSaveDraft();
  refresh();
}

void NewKeyBindingPanelView::discard() {
  if (!m_model) return;
  m_model->discard();
  refresh();
}

void NewKeyBindingPanelView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (m_model && !isVisible()) m_model->disappeared();
}

}  // namespace editor
