#pragma once
// A small key-binding inspector for the action editor's tests and
// screenshots: it keeps one binding, the action draft and the editors' state,
// hosts the action section, applies updateRow to its binding (and, when given
// a configuration store, saves the binding there the way the editor window
// does: asynchronously, the latest save winning) and records what it was told.
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/action/ActionSectionView.h"
#include "editor/action/InputSourceList.h"
#include "store/ConfigurationStore.h"

namespace editor_test {

// An input-source list whose sources the test sets; counts the reloads.
struct FakeInputSources final : editor::InputSourceList {
  std::vector<editor::InputSourceItem> next;  // what the next reload finds
  std::vector<editor::InputSourceItem> current;
  int reloads = 0;
  void reload() override {
    ++reloads;
    current = next;
  }
  std::vector<editor::InputSourceItem> sources() const override { return current; }
};

class ActionEditorTestHost final : public editor::KeyBindingInspectorActionContext {
 public:
  explicit ActionEditorTestHost(FlatKeysAndActionRow row, editor::ActionEditorEnvironment environment = {},
                                ConfigurationStore* store = nullptr)
      : m_row(std::move(row)), m_store(store) {
    m_view = std::make_unique<editor::ActionSectionView>(*this, std::move(environment));
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->resize(440, 400);
    m_view->show();
    inspect(m_row);
  }
  ~ActionEditorTestHost() override { m_view.reset(); }

  editor::ActionSectionView& view() { return *m_view; }
  const FlatKeysAndActionRow& row() const { return m_row; }
  // Shows another binding: the draft starts again from its stored action.
  void inspect(const FlatKeysAndActionRow& row) {
    m_row = row;
    m_draft = editor::ActionEditorDraft::fromAction(row.action);
    m_draftRowID = row.id;
    m_validationMessage.reset();
    m_view->setRow(m_row);
  }
  template <class T>
  T* find(const QString& name) {
    return m_view->findChild<T*>(name);
  }

  // What the host was told.
  std::vector<QString> undoNames;
  std::vector<std::optional<editor::KeyBindingInspectorInvalidActionDraft>> invalidReports;

  // The inspector's flags; call view().refresh() after changing them.
  bool canEdit = true;
  bool showsMessages = true;
  bool shortcutHints = false;
  editor::InspectorNumberedShortcutLayout layout;

  // ---- KeyBindingInspectorActionContext
  std::optional<FlatKeysAndActionRow> currentRow(const QUuid& id) const override {
    return m_row.id == id ? std::optional(m_row) : std::nullopt;
  }
  std::optional<editor::ActionEditorDraft> actionDraft() const override { return m_draft; }
  std::optional<QUuid> actionDraftRowID() const override { return m_draftRowID; }
  void setActionDraft(const editor::ActionEditorDraft& draft, const QUuid& id) override {
    m_draft = draft;
    m_draftRowID = id;
  }
  std::optional<QString> actionValidationMessage() const override { return m_validationMessage; }
  void setActionValidationMessage(const std::optional<QString>& message) override { m_validationMessage = message; }
  void updateRow(const QUuid& id, const QString& undoName, const RowTransform& transform) override {
    undoNames.push_back(undoName);
    if (id != m_row.id) return;
    m_row = transform(m_row);
    if (m_store) {
      AppConfiguration configuration = m_store->configuration();
      configuration.setBindings({m_row});
      m_store->save(configuration, ConfigurationStore::WriteMode::asynchronous);
    }
    m_view->setRow(m_row);
  }
  void invalidActionDraftChanged(const std::optional<editor::KeyBindingInspectorInvalidActionDraft>& draft) override {
    invalidReports.push_back(draft);
  }
  bool canEditKeyBindings() const override { return canEdit; }
  bool showsValidationMessages() const override { return showsMessages; }
  bool sectionShortcutsEnabled() const override { return shortcutHints; }
  bool showsSectionShortcutHints() const override { return shortcutHints; }
  editor::InspectorNumberedShortcutLayout numberedShortcutLayout(const FlatKeysAndActionRow&) const override {
    return layout;
  }
  bool showsOpenAppOptions() const override { return m_showsOpenAppOptions; }
  void setShowsOpenAppOptions(bool shows) override { m_showsOpenAppOptions = shows; }
  std::optional<QString> copiedBrimblePreviewURLString() const override { return m_copied; }
  void setCopiedBrimblePreviewURLString(const std::optional<QString>& url) override { m_copied = url; }

 private:
  FlatKeysAndActionRow m_row;
  ConfigurationStore* m_store;
  std::optional<editor::ActionEditorDraft> m_draft;
  std::optional<QUuid> m_draftRowID;
  std::optional<QString> m_validationMessage;
  bool m_showsOpenAppOptions = false;
  std::optional<QString> m_copied;
  std::unique_ptr<editor::ActionSectionView> m_view;
};

}  // namespace editor_test
