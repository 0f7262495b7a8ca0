#pragma once
// The new-binding panel: a header with the title and a close button, the
// inspector in its draft form, and a footer with the validation message, the
// Search Trigger and hold-leader rows, Discard and Save. Return and Ctrl+S
// save, Escape discards. It follows the window's draft: a draft of another
// identity starts a fresh panel state, with a fresh host on the window's
// state (WindowNewKeyBindingPanelHost). It follows the window's state as one
// of the state's change observers.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "editor/inspector/KeyBindingInspectorPanelView.h"
#include "editor/inspector/NewKeyBindingPanelModel.h"
#include "editor/window/WindowInspectorInputs.h"

namespace ui {
class InspectorValidationMessage;
class KeyboardHintBadge;
}  // namespace ui

namespace editor {

class KeyBindingsContentState;

class NewKeyBindingPanelView : public QWidget {
 public:
  using Dependencies = KeyBindingInspectorViewDependencies;

  NewKeyBindingPanelView(KeyBindingsContentState& state, Dependencies dependencies, QWidget* parent = nullptr);
  ~NewKeyBindingPanelView() override;

  // Takes the window's draft and flags again.
  void refresh();

  NewKeyBindingPanelModel* model() const { return m_model; }
  KeyBindingInspectorPanelView* inspector() const { return m_inspector; }
  QPushButton* saveButton() const { return m_save; }
  QPushButton* discardButton() const { return m_discard; }
  QToolButton* closeButton() const { return m_close; }
  QLabel* titleLabel() const { return m_title; }
  QLabel* subtitleLabel() const { return m_subtitle; }
  ui::InspectorValidationMessage* validationMessage() const { return m_message; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void startPanel(const FlatKeysAndActionRow& draft);
  void attemptSave();
  void discard();
  void refreshFooter();
  void scheduleRefresh();

  // The window's panel host, redrawing this view.
  class Host final : public WindowNewKeyBindingPanelHost {
   public:
    Host(KeyBindingsContentState& state, NewKeyBindingPanelView& view)
        : WindowNewKeyBindingPanelHost(state), m_view(view) {}
    void panelDidChange() override { m_view.scheduleRefresh(); }
    void inspectorDidChange() override { m_view.refresh(); }

   private:
    NewKeyBindingPanelView& m_view;
  };
  // One draft's host and panel; the panel refers to the host.
  struct Session {
    Session(KeyBindingsContentState& state, NewKeyBindingPanelView& view, const FlatKeysAndActionRow& draft);
    Host host;
    NewKeyBindingPanelModel model;
  };

  KeyBindingsContentState& m_state;
  Dependencies m_deps;
  std::shared_ptr<Session> m_session;
  NewKeyBindingPanelModel* m_model = nullptr;
  std::optional<QUuid> m_draftID;
  bool m_refreshing = false;
  bool m_refreshScheduled = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  int m_observer = 0;

  QLabel* m_title;
  QLabel* m_subtitle;
  QToolButton* m_close;
  QWidget* m_inspectorHolder;
  KeyBindingInspectorPanelView* m_inspector = nullptr;
  QWidget* m_messageStrip;
  ui::InspectorValidationMessage* m_message;
  QWidget* m_cardsStrip;
  QWidget* m_footerRows;    // the conflict cards
  QWidget* m_footerCards;   // scrolls them where the panel is short
  QString m_footerSignature;
  QWidget* m_buttonsStrip;
  QPushButton* m_discard;
  QPushButton* m_save;
  ui::KeyboardHintBadge* m_saveBadge;
};

}  // namespace editor
