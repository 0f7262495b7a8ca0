#pragma once
// What a screen reader sees of another process: its accessible tree on the
// accessibility bus of the test desktop (libatspi). For desktop tests that
// look at the app's windows from outside.
#include <atspi/atspi.h>

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace testatspi {

using Ref = std::shared_ptr<AtspiAccessible>;

inline Ref adopt(AtspiAccessible* object) {
  return object ? Ref(object, [](AtspiAccessible* o) { g_object_unref(o); }) : nullptr;
}

inline bool succeeded(GError* error) {
  if (!error) return true;
  g_error_free(error);
  return false;
}

// One element as read at one moment.
struct Node {
  Ref object;
  QString name;
  QString role;   // libatspi's role name: "menu item", "dialog", "label"...
  int depth = 0;  // 0 for the top-level windows of the application
  bool showing = false;
  bool checked = false;
  bool selected = false;
  bool focused = false;

  // Screen rectangle, or an empty one when the element has none.
  QRect extents() const {
    if (!object) return {};
    AtspiComponent* component = atspi_accessible_get_component_iface(object.get());
    if (!component) return {};
    GError* error = nullptr;
    AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    if (!succeeded(error) || !rect) return {};
    const QRect result(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    return result;
  }

  // The element's text (a text field's content), empty without one.
  QString text() const {
    if (!object) return {};
    AtspiText* text = atspi_accessible_get_text_iface(object.get());
    if (!text) return {};
    GError* error = nullptr;
    gchar* content = atspi_text_get_text(text, 0, -1, &error);
    g_object_unref(text);
    if (!succeeded(error) || !content) return {};
    const QString result = QString::fromUtf8(content);
    g_free(content);
    return result;
  }

  // Runs the element's first action (a menu item's "press"), as a screen reader would.
  bool press() const {
    if (!object) return false;
    AtspiAction* action = atspi_accessible_get_action_iface(object.get());
    if (!action) return false;
    GError* error = nullptr;
    const bool done = atspi_action_do_action(action, 0, &error);
    g_object_unref(action);
    return succeeded(error) && done;
  }
};

inline bool hasState(AtspiAccessible* object, AtspiStateType state) {
  AtspiStateSet* set = atspi_accessible_get_state_set(object);
  if (!set) return false;
  const bool contained = atspi_state_set_contains(set, state);
  g_object_unref(set);
  return contained;
}

// A string property read through libatspi (name, role name), empty on failure.
inline QString stringOf(AtspiAccessible* object, gchar* (*getter)(AtspiAccessible*, GError**)) {
  GError* error = nullptr;
  gchar* text = getter(object, &error);
  if (!succeeded(error) || !text) return {};
  const QString result = QString::fromUtf8(text);
  g_free(text);
  return result;
}
inline QString nameOf(AtspiAccessible* object) { return stringOf(object, atspi_accessible_get_name); }
inline QString roleOf(AtspiAccessible* object) { return stringOf(object, atspi_accessible_get_role_name); }

inline std::vector<Ref> childrenOf(AtspiAccessible* object) {
  std::vector<Ref> children;
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(object, &error);
  if (!succeeded(error)) return children;
  for (gint i = 0; i < count; ++i) {
    GError* childError = nullptr;
    Ref child = adopt(atspi_accessible_get_child_at_index(object, i, &childError));
    if (succeeded(childError) && child) children.push_back(std::move(child));
  }
  return children;
}

// Reads one element as it is now.
inline Node read(const Ref& object, int depth = 0) {
  Node node;
  node.object = object;
  node.name = nameOf(object.get());
  node.role = roleOf(object.get());
  node.depth = depth;
  // One question for the four states (each question is a call to the app).
  if (AtspiStateSet* set = atspi_accessible_get_state_set(object.get())) {
    node.showing = atspi_state_set_contains(set, ATSPI_STATE_SHOWING);
    node.checked = atspi_state_set_contains(set, ATSPI_STATE_CHECKED);
    node.selected = atspi_state_set_contains(set, ATSPI_STATE_SELECTED);
    node.focused = atspi_state_set_contains(set, ATSPI_STATE_FOCUSED);
    g_object_unref(set);
  }
  return node;
}

// The application element of process `pid`, or none while it has not joined the bus.
inline Ref application(qint64 pid) {
  static const bool initialised = [] {
    atspi_init();
    return true;
  }();
  (void)initialised;
  Ref desktop = adopt(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  atspi_accessible_clear_cache(desktop.get());
  for (Ref& app : childrenOf(desktop.get())) {
    GError* error = nullptr;
    const guint owner = atspi_accessible_get_process_id(app.get(), &error);
    if (succeeded(error) && static_cast<qint64>(owner) == pid) return app;
  }
  return nullptr;
}

// Every element of the application of process `pid`, depth first; its
// top-level windows at depth 0. Read fresh on every call (no cache).
inline std::vector<Node> tree(qint64 pid, int maxDepth = 16) {
  std::vector<Node> nodes;
  Ref app = application(pid);
  if (!app) return nodes;
  atspi_accessible_clear_cache(app.get());
  std::function<void(const Ref&, int)> walk = [&](const Ref& object, int depth) {
    nodes.push_back(read(object, depth));
    if (depth < maxDepth) {
      for (const Ref& child : childrenOf(object.get())) walk(child, depth + 1);
    }
  };
  for (const Ref& window : childrenOf(app.get())) walk(window, 0);
  return nodes;
}

// The elements below the showing top-level window that covers `screenArea`
// (a window's place as the X server gives it; a window's accessible name
// need not be its title), the window itself excluded.
inline std::vector<Node> insideWindow(const std::vector<Node>& nodes, const QRect& screenArea) {
  std::vector<Node> inside;
  bool in = false;
  for (const Node& node : nodes) {
    if (node.depth == 0) {
      in = node.showing && node.extents() == screenArea;
      continue;
    }
    if (in) inside.push_back(node);
  }
  return inside;
}

// The element that last took the focus, as a screen reader follows it (popup
// menus are not below their application's element: they are reached this way).
// Events arrive while the Qt event loop runs (it drives glib's main context).
class FocusWatcher {
 public:
  FocusWatcher() {
    application(0);  // initialises libatspi
    m_listener = atspi_event_listener_new(&FocusWatcher::onEvent, this, nullptr);
    GError* error = nullptr;
    atspi_event_listener_register(m_listener, "object:state-changed:focused", &error);
    succeeded(error);
  }
  ~FocusWatcher() {
    GError* error = nullptr;
    atspi_event_listener_deregister(m_listener, "object:state-changed:focused", &error);
    succeeded(error);
    g_object_unref(m_listener);
  }
  FocusWatcher(const FocusWatcher&) = delete;
  FocusWatcher& operator=(const FocusWatcher&) = delete;

  Ref focused() const { return m_focused; }
  void forget() { m_focused.reset(); }

  // The element's siblings, itself included, as they are now.
  static std::vector<Node> siblings(const Ref& object) {
    std::vector<Node> nodes;
    if (!object) return nodes;
    GError* error = nullptr;
    Ref parent = adopt(atspi_accessible_get_parent(object.get(), &error));
    if (!succeeded(error) || !parent) return nodes;
    atspi_accessible_clear_cache(parent.get());
    for (const Ref& child : childrenOf(parent.get())) nodes.push_back(read(child));
    return nodes;
  }

 private:
  static void onEvent(AtspiEvent* event, void* self) {
    if (!event || !event->source || event->detail1 == 0) return;
    g_object_ref(event->source);
    static_cast<FocusWatcher*>(self)->m_focused = adopt(event->source);
  }

  AtspiEventListener* m_listener = nullptr;
  Ref m_focused;
};

// Names of the given elements that are not empty.
inline QStringList names(const std::vector<Node>& nodes) {
  QStringList result;
  for (const Node& node : nodes) {
    if (!node.name.isEmpty()) result << node.name;
  }
  return result;
}

}  // namespace testatspi
