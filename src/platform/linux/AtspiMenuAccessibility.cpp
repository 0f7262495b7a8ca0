/*
 * Finds a running application through the accessibility service by its process id and wraps its
 * nodes as elements that menu code can walk and press. AtspiMenuAccessibility prepares the library
 * on first use and hands out the application's element; from there menuBar and children wrap
 * further nodes, each element holding a counted reference. Reads go to the other process when a
 * method asks, so a step can fail and then gives nothing, null or an error code. Menus that hold
 * their items directly get an extra level, to match toolkits that give the menu its own node.
 */
#include "platform/linux/AtspiMenuAccessibility.h"

#include <atspi/atspi.h>

#include <QString>
#include <deque>

#include <unistd.h>

namespace platform::linux_x11 {

namespace {

// An owned reference to an AtspiAccessible.
using Ref = std::shared_ptr<AtspiAccessible>;
// Takes over the caller's reference without adding one, so pass only pointers the caller owns; a
// borrowed one would be released once too often.
Ref adopt(AtspiAccessible* object) {
  return object ? Ref(object, [](AtspiAccessible* o) { g_object_unref(o); }) : nullptr;
}

// Frees the error but cannot clear the caller's pointer, which must not be read or passed on again
// after a false answer.
bool succeeded(GError* error) {
  if (!error) return true;
  g_error_free(error);
  return false;
}

std::optional<AtspiRole> roleOf(AtspiAccessible* object) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(object, &error);
  if (!succeeded(error)) return std::nullopt;
  return role;
}

// Children that cannot be read are dropped, so positions in the result may differ from the node's
// own indexes. `ok` tells a failed count from a node without children.
std::vector<Ref> childrenOf(AtspiAccessible* object, bool* ok = nullptr) {
  std::vector<Ref> children;
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(object, &error);
  if (ok) *ok = succeeded(error);
  else succeeded(error);
  for (gint i = 0; i < count; ++i) {
    GError* childError = nullptr;
    Ref child = adopt(atspi_accessible_get_child_at_index(object, i, &childError));
    if (succeeded(childError) && child) children.push_back(std::move(child));
  }
  return children;
}

bool hasState(AtspiAccessible* object, AtspiStateType state) {
  AtspiStateSet* set = atspi_accessible_get_state_set(object);
  if (!set) return false;
  const bool contained = atspi_state_set_contains(set, state);
  g_object_unref(set);
  return contained;
}

bool isMenuItemRole(AtspiRole role) {
  return role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM;
}

class AtspiElement final : public AccessibleElement {
 public:
  // `asMenuOf`: this element stands for the menu of a submenu item whose
  // items are its own children (GTK's shape; Qt gives the menu its own node).
  AtspiElement(Ref object, bool asMenuOf = false) : m_object(std::move(object)), m_asMenu(asMenuOf) {}

  std::optional<QString> role() const override {
    if (m_asMenu) return QStringLiteral("AXMenu");
    const auto role = roleOf(m_object.get());
    if (!role) return std::nullopt;
    switch (*role) {
      case ATSPI_ROLE_APPLICATION: return QStringLiteral("AXApplication");
      case ATSPI_ROLE_MENU_BAR: return QStringLiteral("AXMenuBar");
      case ATSPI_ROLE_MENU: return QStringLiteral("AXMenu");
      case ATSPI_ROLE_MENU_ITEM:
      case ATSPI_ROLE_CHECK_MENU_ITEM:
      case ATSPI_ROLE_RADIO_MENU_ITEM: return QStringLiteral("AXMenuItem");
      default: break;
    }
    gchar* name = atspi_role_get_name(*role);
    const QString text = QString::fromUtf8(name);
    g_free(name);
    return text;
  }

  std::optional<QString> title() const override {
    // This element shares its node with the submenu item, whose title would otherwise show up a
    // second time on the menu.
    if (m_asMenu) return std::nullopt;
    const auto role = roleOf(m_object.get());
    if (role == ATSPI_ROLE_SEPARATOR) return std::nullopt;
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(m_object.get(), &error);
    if (!succeeded(error) || !name) return std::nullopt;
    const QString text = QString::fromUtf8(name);
    g_free(name);
    return text;
  }

  std::shared_ptr<AccessibleElement> menuBar() const override {
    // The menu bar sits inside a window; the active window's comes first.
    std::vector<Ref> windows = childrenOf(m_object.get());
    std::stable_partition(windows.begin(), windows.end(),
                          [](const Ref& w) { return hasState(w.get(), ATSPI_STATE_ACTIVE); });
    for (const Ref& window : windows) {
      // Breadth first, so the menu bar nearest the window wins. The window has depth 0; nodes at
      // depth 3 are still tested but not expanded, which limits the calls into the other process.
      std::deque<std::pair<Ref, int>> queue{{window, 0}};
      while (!queue.empty()) {
        auto [node, depth] = queue.front();
        queue.pop_front();
        if (roleOf(node.get()) == ATSPI_ROLE_MENU_BAR) return std::make_shared<AtspiElement>(node);
        if (depth >= 3) continue;
        for (Ref& child : childrenOf(node.get())) queue.emplace_back(std::move(child), depth + 1);
      }
    }
    return nullptr;
  }

  std::optional<std::vector<std::shared_ptr<AccessibleElement>>> children() const override {
    if (!m_asMenu && roleOf(m_object.get()) == ATSPI_ROLE_MENU) {
      GError* error = nullptr;
      Ref parent = adopt(atspi_accessible_get_parent(m_object.get(), &error));
      // An unreadable parent counts as not being a menu item, so the node then gets the extra
      // level too. For a File menu directly under a menu bar, the result is one element for the
      // same node marked as a menu, whose children are the items. The mark skips this branch, or
      // the node would wrap itself without end.
      const bool ownNode = succeeded(error) && parent && [&] {
        const auto parentRole = roleOf(parent.get());
        return parentRole && isMenuItemRole(*parentRole);
      }();
      // A submenu titled like an item, holding its items directly.
      if (!ownNode) return std::vector<std::shared_ptr<AccessibleElement>>{std::make_shared<AtspiElement>(m_object, true)};
    }
    bool ok = false;
    std::vector<Ref> children = childrenOf(m_object.get(), &ok);
    if (!ok) return std::nullopt;
    std::vector<std::shared_ptr<AccessibleElement>> result;
    for (Ref& child : children) result.push_back(std::make_shared<AtspiElement>(std::move(child)));
    return result;
  }

  int press() override {
    AtspiAction* action = atspi_accessible_get_action_iface(m_object.get());
    if (!action) return kActionUnsupported;
    GError* error = nullptr;
    const gint count = atspi_action_get_n_actions(action, &error);
    if (!succeeded(error) || count <= 0) {
      g_object_unref(action);
      return kActionUnsupported;
    }
    // The first action is the fallback when no name matches; a name that cannot be read counts as
    // empty and is passed over.
    gint chosen = 0;
    for (gint i = 0; i < count; ++i) {
      GError* nameError = nullptr;
      gchar* name = atspi_action_get_action_name(action, i, &nameError);
      const QString text = succeeded(nameError) && name ? QString::fromUtf8(name).toLower() : QString();
      g_free(name);
      if (text == QLatin1String("press") || text == QLatin1String("click") || text == QLatin1String("activate")) {
        chosen = i;
        break;
      }
    }
    const gboolean done = atspi_action_do_action(action, chosen, &error);
    g_object_unref(action);
    // An error means the call did not complete; a call that completes but answers false gives
    // kFailure instead.
    if (!succeeded(error)) return kCannotComplete;
    return done ? kSuccess : kFailure;
  }

 private:
  Ref m_object;
  bool m_asMenu = false;
};

}  // namespace

AtspiMenuAccessibility::AtspiMenuAccessibility(int timeoutMs) : m_timeoutMs(timeoutMs) {}

AtspiMenuAccessibility::~AtspiMenuAccessibility() {
  if (m_context) g_main_context_unref(m_context);
}

// Initialisation is tried once: after a failure, later calls answer false without trying again.
bool AtspiMenuAccessibility::ready() {
  if (!m_tried) {
    // On the thread that uses this object, when it first does.
    m_tried = true;
    // 0: initialised now; 1: already initialised by someone else in the process.
    const int status = atspi_init();
    m_ready = status == 0 || status == 1;
    if (m_ready) {
      // The connection's messages are dispatched here, not by the main thread's loop.
      m_context = g_main_context_new();
      atspi_set_main_context(m_context);
      atspi_set_timeout(m_timeoutMs, m_timeoutMs);
    }
  }
  // Signals that came in since the last use (the library's own bookkeeping).
  if (m_context) {
    // FALSE keeps this from blocking: it handles what is already pending and stops when nothing is
    // left.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
  }
  return m_ready;
}

// ready() stands last in the first test, so an unusable process id never starts the library. An
// application whose process id cannot be read is skipped, and the first match is returned.
std::shared_ptr<AccessibleElement> AtspiMenuAccessibility::applicationElement(qint64 processId) {
  // This process answers accessibility calls on the thread that would be
  // waiting for them: every call would run into its time-out.
  if (processId <= 0 || processId == qint64(getpid()) || !ready()) return nullptr;
  Ref desktop = adopt(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  for (Ref& app : childrenOf(desktop.get())) {
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(app.get(), &error);
    if (!succeeded(error) || qint64(pid) != processId) continue;
    // Menus change with what the application shows: read them live.
    atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
    atspi_accessible_clear_cache(app.get());
    return std::make_shared<AtspiElement>(std::move(app));
  }
  return nullptr;
}

}  // namespace platform::linux_x11
