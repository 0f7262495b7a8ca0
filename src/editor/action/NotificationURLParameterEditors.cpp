// The notification editor (title, click action, click URL) and the open-URL
// editor (URL, application, and the reusable browser tab with its preview).
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/action/ActionDescriptionText.h"
#include "editor/action/ActionEditorWidgets.h"
#include "editor/action/ActionParameterEditor.h"
#include "ui/SystemColors.h"

namespace editor {

using P = ActionEditorParams;
using ClickAction = Action::Kind::NotificationClickAction;
using Behavior = Action::Kind::OpenURLBrimbleBehavior;

namespace {

// A long URL (its fragment is one long word) wraps anywhere.
QString wrappableURLText(const QString& text) {
  // A zero-width space (U+200B) after a character gives the label a place to break the line. None
  // follows a high surrogate, since that would split the pair: "ab" grows from 2 to 4 UTF-16
  // units, an emoji stored as a pair from 2 to 3. The result is for display; the added characters
  // would spoil a copied or opened URL.
  QString wrapped;
  for (QChar c : text) {
    wrapped += c;
    if (!c.isHighSurrogate()) wrapped += QChar(0x200B);
  }
  return wrapped;
}

// ---- Notification

class NotificationEditor final : public ActionParameterEditor {
 public:
  // The widgets are built once, empty, and setParams fills them. An edit doesn't touch m_record:
  // it leaves through m_commit as a whole new Notification, made of the changed half and the other
  // half of m_record. m_commit is a copy because the handlers run after the constructor's context
  // reference may be gone.
  explicit NotificationEditor(const ParameterEditorContext& context) : m_commit(context.commit) {
    auto* stack = stackLayout(this, 6);
    m_title = ui::makeInspectorTextField(tr("Title"), QString(),
                                         QStringLiteral("key-binding-inspector-notification-title-field"),
                                         context.paramsOptions(), [this](const QString& title) {
                                           // The click action goes along unchanged, so editing the
                                           // title doesn't lose the click URL.
                                           m_commit(P::Notification{title, m_record.clickAction});
                                         });
    stack->addWidget(makePropertyRow(tr("Title"), m_title));

    auto* note = makeCaptionLabel(ActionDescriptionText::notificationProvisionalDescription(), this, std::nullopt, -0.5);
    note->setObjectName(QStringLiteral("key-binding-inspector-notification-provisional-note"));
    stack->addWidget(indentedToControls(note));

    // The picker carries its own label; it stands in the label column so the
    // controls line up.
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(8);
    auto* pickerLabel = makeCaptionLabel(tr("When clicked"), this);
    pickerLabel->setWordWrap(false);
    pickerLabel->setFixedWidth(ui::InspectorPropertyRow::kLabelWidth);
    pickerLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_clickPicker = new QComboBox;
    m_clickPicker->setObjectName(QStringLiteral("key-binding-inspector-notification-click-action-picker"));
    m_clickPicker->setAccessibleName(tr("Notification click action"));
    m_clickPicker->setEnabled(context.canEdit);
    // The enum value is stored as item data, so the handler can turn a choice back into a kind
    // without relying on the item order.
    m_clickPicker->addItem(ClickAction::description(ClickAction::Kind::showKeyBindingsWindow),
                           int(ClickAction::Kind::showKeyBindingsWindow));
    m_clickPicker->addItem(ClickAction::description(ClickAction::Kind::openURL), int(ClickAction::Kind::openURL));
    pickerLabel->setBuddy(m_clickPicker);
    // Qt emits activated for a choice by the user, not when code sets the current index, so
    // syncing the picker from setParams commits nothing.
    QObject::connect(m_clickPicker, &QComboBox::activated, this, [this](int index) {
      const auto kind = ClickAction::Kind(m_clickPicker->itemData(index).toInt());
      // Switching to the URL action starts with an empty URL, and the other choice carries none.
      m_commit(P::Notification{m_record.title, kind == ClickAction::Kind::openURL ? ClickAction::openURL(QString())
                                                                                  : ClickAction::showKeyBindingsWindow()});
    });
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(m_clickPicker);
    pickerRow->addStretch(1);
    stack->addLayout(pickerRow);

    m_url = ui::makeInspectorTextField(tr("Click URL"), QString(),
                                       QStringLiteral("key-binding-inspector-notification-click-url-field"),
                                       context.plainOptions(), [this](const QString& url) {
                                         // The row is visible only while the click action opens a
                                         // URL, so the handler can set that kind without checking
                                         // the current one.
                                         m_commit(P::Notification{m_record.title, ClickAction::openURL(url)});
                                       });
    m_url->setPlaceholderText(QStringLiteral("https://"));
    m_urlRow = makePropertyRow(tr("Click URL"), m_url);
    stack->addWidget(m_urlRow);
    // This must stay the same field that was built with paramsOptions() above.
    m_paramsTarget = m_title;
  }

  void setParams(const ActionEditorParams& params) override {
    const auto* record = params.getIf<P::Notification>();
    // Parameters of another kind are ignored and the widgets keep what they show.
    if (!record) return;
    m_record = *record;
    syncText(m_title, record->title);
    syncPicker(m_clickPicker, int(record->clickAction.kind));
    const bool opensURL = record->clickAction.kind == ClickAction::Kind::openURL;
    m_urlRow->setVisible(opensURL);
    // While its row is hidden the field keeps its former text; it is synced again when a URL
    // action arrives.
    if (opensURL) syncText(m_url, record->clickAction.url);
  }

 private:
  std::function<void(const ActionEditorParams&)> m_commit;
  // The parameters last shown; the handlers take from it the half the user didn't edit.
  P::Notification m_record;
  QLineEdit* m_title;
  QComboBox* m_clickPicker;
  QLineEdit* m_url;
  QWidget* m_urlRow;
};

// ---- Open URL

class OpenURLEditor final : public ActionParameterEditor {
 public:
  // The whole form is built here, including the parts for the browser tab, and setParams shows or
  // hides those. Each edit follows one pattern: copy m_record, change one member, commit the copy.
  // m_record itself changes only in setParams, so a handler that skipped the copy would make the
  // editor disagree with the draft.
  explicit OpenURLEditor(const ParameterEditorContext& context) : m_context(context) {
    auto* stack = stackLayout(this, 6);
    m_url = ui::makeInspectorTextField(tr("URL"), QString(), QStringLiteral("key-binding-inspector-open-url-field"),
                                       context.paramsOptions(), [this](const QString& url) {
                                         P::OpenURL record = m_record;
                                         record.url = url;
                                         m_context.commit(record);
                                       });
    m_url->setPlaceholderText(QStringLiteral("https://"));
    stack->addWidget(makePropertyRow(tr("URL"), m_url));

    m_application = new PathRow(
        tr("Open with"), tr("Choose Application"), context.plainOptions(),
        [this] {
          const auto path = chooseEditorPath(*m_context.environment, ChooseFileKind::application, this);
          // Without a chosen path nothing is committed, so the previous application stays.
          if (!path) return;
          P::OpenURL record = m_record;
          record.applicationPath = path;
          m_context.commit(record);
        },
        [env = context.environment](const QString& path) { revealEditorPath(*env, path); });
    stack->addWidget(m_application);

    // The reusable tab, indented to the controls' column.
    auto* block = new QWidget;
    auto* blockStack = stackLayout(block, 6);
    // The left margin is the label column plus a gap of 8, the same gap as in the notification
    // editor's picker row.
    block->layout()->setContentsMargins(ui::InspectorPropertyRow::kLabelWidth + 8, 2, 0, 0);
    m_toggle = new QCheckBox(tr("Open in Brimble"));
    m_toggle->setObjectName(QStringLiteral("key-binding-inspector-open-url-brimble-toggle"));
    m_toggle->setToolTip(tr("Uses the Brimble browser extension to return this URL shortcut to the same browser tab."));
    m_toggle->setEnabled(context.canEdit);
    // clicked rather than toggled: toggled would also fire for the setChecked call in setParams
    // and commit a record while one is being shown.
    QObject::connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) {
      P::OpenURL record = m_record;
      // The presence of slotName is the on state, even when the name is empty. Turning the box off
      // therefore drops the name, and turning it on again starts with an empty one.
      record.slotName = on ? std::optional<QString>(QString()) : std::nullopt;
      m_context.commit(record);
    });
    blockStack->addWidget(m_toggle);

    auto* help = makeCaptionLabel(QString(), block);
    // The label holds a link, so it needs rich text, and the translated sentences are escaped to
    // keep their characters from being read as markup.
    help->setTextFormat(Qt::RichText);
    help->setText(tr("Brimble keeps this shortcut in one reusable browser tab instead of opening duplicates.")
                      .toHtmlEscaped() +
                  QStringLiteral(" <a href=\"%1\">%2</a>")
                      .arg(referenceURL(QStringLiteral("brimble")).toString(), tr("Learn more").toHtmlEscaped()));
    help->setObjectName(QStringLiteral("key-binding-inspector-open-url-brimble-help-text"));
    // The handler captures the environment pointer by value, not the context reference, which is
    // valid only during construction.
    QObject::connect(help, &QLabel::linkActivated, this,
                     [env = context.environment](const QString& link) { openEditorURL(*env, QUrl(link)); });
    blockStack->addWidget(help);
    stack->addWidget(block);

    // Everything that depends on a slot sits in this one widget, so a single setVisible in
    // setParams hides the name, behavior, warning and preview together.
    m_slotBlock = new QWidget;
    auto* slotStack = stackLayout(m_slotBlock, 6);
    m_slotName = ui::makeInspectorTextField(tr("Slot Name"), QString(),
                                            QStringLiteral("key-binding-inspector-open-url-slot-name-field"),
                                            context.plainOptions(), [this](const QString& slot) {
                                              P::OpenURL record = m_record;
                                              // Clearing the field stores an empty name, not an
                                              // absent one, so the toggle stays on and the block
                                              // stays visible.
                                              record.slotName = slot;
                                              m_context.commit(record);
                                            });
    slotStack->addWidget(makePropertyRow(tr("Slot Name"), m_slotName));
    m_behavior = new PickerRow(tr("When Slot Exists"),
                               QStringLiteral("key-binding-inspector-open-url-brimble-behavior-picker"),
                               context.plainOptions());
    m_behavior->addItem(tr("Return to current tab"), int(Behavior::returnToCurrentTab));
    m_behavior->addItem(tr("Replace current slot tab"), int(Behavior::replaceCurrentTab));
    m_behavior->onChoose = [this](const QVariant& value) {
      P::OpenURL record = m_record;
      // The value is the int given to addItem above, so the cast returns the same Behavior.
      record.brimbleBehavior = Behavior(value.toInt());
      m_context.commit(record);
    };
    slotStack->addWidget(m_behavior);

    auto* indented = new QWidget;
    auto* indentedStack = stackLayout(indented, 6);
    indented->layout()->setContentsMargins(ui::InspectorPropertyRow::kLabelWidth + 8, 0, 0, 0);
    m_warning = makeCaptionLabel(tr("Warning: This navigates the existing slot tab away from its current page. "
                                    "Unsaved page state may be lost."),
                                 indented, ui::SystemColors::orange(palette()));
    m_warning->setObjectName(QStringLiteral("key-binding-inspector-open-url-brimble-replace-warning"));
    indentedStack->addWidget(m_warning);

    // Stands in for the preview below; setParams shows exactly one of the two while a slot is set.
    m_placeholder = makeCaptionLabel(tr("Enter a valid http or https URL to preview the Brimble URL."), indented);
    m_placeholder->setObjectName(QStringLiteral("key-binding-inspector-open-url-brimble-preview-placeholder"));
    indentedStack->addWidget(m_placeholder);

    m_preview = new QWidget;
    auto* previewStack = stackLayout(m_preview, 2);
    auto* previewHeader = new QHBoxLayout;
    previewHeader->setSpacing(8);
    previewHeader->addWidget(makeCaptionLabel(tr("Brimble URL preview"), m_preview), 0, Qt::AlignBaseline);
    previewHeader->addStretch(1);
    m_copy = new QPushButton(tr("Copy"));
    m_copy->setFlat(true);
    m_copy->setFont(ui::captionFont(font()));
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setObjectName(QStringLiteral("key-binding-inspector-open-url-brimble-preview-copy-button"));
    // The palette is a copy: it has to be set on the button again for the color to take effect.
    QPalette accent = m_copy->palette();
    accent.setColor(QPalette::ButtonText, ui::SystemColors::accent(palette()));
    m_copy->setPalette(accent);
    // m_previewText is read at the click, so the button copies the URL currently shown, not the
    // one known at construction.
    QObject::connect(m_copy, &QPushButton::clicked, this, [this] { m_context.copyPreview(m_previewText); });
    previewHeader->addWidget(m_copy, 0, Qt::AlignBaseline);
    previewStack->addLayout(previewHeader);
    m_link = makeCaptionLabel(QString(), m_preview);
    m_link->setTextFormat(Qt::RichText);
    m_link->setObjectName(QStringLiteral("key-binding-inspector-open-url-brimble-preview-link"));
    // The link's own target is ignored, as setParams writes only a fixed word there; the URL to
    // open comes from m_previewText.
    QObject::connect(m_link, &QLabel::linkActivated, this,
                     [this] { openEditorURL(*m_context.environment, QUrl(m_previewText)); });
    previewStack->addWidget(m_link);
    indentedStack->addWidget(m_preview);
    slotStack->addWidget(indented);
    stack->addWidget(m_slotBlock);
    m_paramsTarget = m_url;
  }

  void setParams(const ActionEditorParams& params) override {
    const auto* record = params.getIf<P::OpenURL>();
    if (!record) return;
    // Stored before the widgets are synced, because the handlers build their records from it.
    m_record = *record;
    syncText(m_url, record->url);
    m_application->setPath(record->applicationPath);
    m_toggle->setChecked(record->slotName.has_value());
    m_slotBlock->setVisible(record->slotName.has_value());
    // Without a slot the block is hidden, so the widgets inside may keep old values; they are
    // synced once a slot is set again.
    if (!record->slotName) return;
    syncText(m_slotName, *record->slotName);
    m_behavior->setValue(int(record->brimbleBehavior));
    m_warning->setVisible(record->brimbleBehavior == Behavior::replaceCurrentTab);

    // Computed from the incoming record, not from the fields' text. It yields no value when no
    // preview can be made, and the placeholder then takes the preview's place.
    const auto preview = Action::Kind::openURLBrimbleURLString(record->url, *record->slotName, record->brimbleBehavior);
    m_placeholder->setVisible(!preview);
    m_preview->setVisible(preview.has_value());
    m_previewText = preview.value_or(QString());
    if (!preview) return;
    // The inspector remembers the copied URL itself, not a flag. Any change to the URL, slot or
    // behavior that alters the preview makes the comparison fail, and the button reads "Copy"
    // again.
    const bool copied = m_context.inspector->copiedBrimblePreviewURLString() == m_previewText;
    m_copy->setText(copied ? tr("Copied") : tr("Copy"));
    m_copy->setToolTip(m_previewText);
    const QColor linkColor = ui::SystemColors::accent(palette());
    // The break marks go in before escaping, so an entity such as "&amp;" isn't cut apart. Both
    // values are passed to one arg call, which doesn't search inserted text for place markers;
    // with two chained calls a "%2" inside the URL could be replaced.
    m_link->setText(QStringLiteral("<a href=\"preview\" style=\"color:%1; text-decoration:none\">%2</a>")
                        .arg(linkColor.name(), wrappableURLText(m_previewText).toHtmlEscaped()));
    m_link->setToolTip(m_previewText);
  }

 private:
  // A copy, since the handlers need it after construction. The inspector and environment are
  // reached through pointers in it and must outlive the editor.
  ParameterEditorContext m_context;
  P::OpenURL m_record;
  QLineEdit* m_url;
  PathRow* m_application;
  QCheckBox* m_toggle;
  QWidget* m_slotBlock;
  QLineEdit* m_slotName;
  PickerRow* m_behavior;
  QLabel* m_warning;
  QLabel* m_placeholder;
  QWidget* m_preview;
  QPushButton* m_copy;
  QLabel* m_link;
  // The plain preview URL without break marks, for copying, opening and the tooltips; empty when
  // there is no preview.
  QString m_previewText;
};

}  // namespace

// Created without a parent here, so the caller has to take ownership, for instance by adding it to
// a layout.
ActionParameterEditor* makeNotificationEditor(const ParameterEditorContext& context) {
  return new NotificationEditor(context);
}
ActionParameterEditor* makeOpenURLEditor(const ParameterEditorContext& context) { return new OpenURLEditor(context); }

}  // namespace editor
