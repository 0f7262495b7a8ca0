/*
 * Finds a menu item by a path of titles in an application's accessibility tree and presses it. The
 * frontmost application comes from the workspace and is turned into an element by its process id;
 * from the menu bar down, each matched item's first child is taken as its submenu and searched for
 * the next title. Each early stop returns a failure that carries the application's name, its
 * bundle identifier and the path, while an empty optional means the press was accepted. Nothing is
 * remembered between calls.
 */
#include "actions/MenuCommands.h"

#include "model/MenuCommandPath.h"

namespace actions {

using Failure = AccessibilityMenuPressingFailure;

MenuCommands::MenuCommands(platform::Workspace& workspace, platform::MenuAccessibility& accessibility)
    : m_workspace(workspace), m_accessibility(accessibility) {}

std::optional<Failure> MenuCommands::pressMenuItemsOfFrontmostApplication(const QStringList& path) {
  const auto app = m_workspace.frontmostApplication();
  std::optional<QString> name;
  std::optional<QString> bundle;
  if (app) {
    name = app->name;
    bundle = app->bundleIdentifier;
  }
  const auto element = app ? m_accessibility.applicationElement(app->processId) : nullptr;
  if (!element) {
    Failure failure;
    // An empty path is reported as such even when there is no application or element to walk,
    // because no menu bar could satisfy it.
    failure.kind = path.isEmpty() ? Failure::Kind::emptyMenuPath : Failure::Kind::menuBarNotExist;
    failure.context = {name, bundle, path};
    return failure;
  }
  return pressMenuItems(*element, path, name, bundle);
}

std::shared_ptr<platform::AccessibleElement> MenuCommands::childWithTitle(const platform::AccessibleElement& parent,
                                                                          const QString& title) {
  const auto children = parent.children();
  if (!children || children->empty()) return nullptr;
  // Keeps the titles already read, so the second pass need not ask the elements again. The exact
  // pass runs over all children first: looking for "Save…" among "Save..." and "Save…" returns the
  // second, not the earlier near match.
  std::vector<std::pair<std::shared_ptr<platform::AccessibleElement>, QString>> titled;
  for (const auto& child : *children) {
    if (!child) continue;
    const auto childTitle = child->title();
    if (!childTitle) continue;
    if (*childTitle == title) return child;
    titled.emplace_back(child, *childTitle);
  }
  const QString wanted = MenuCommandPath::comparableTitle(title);
  // The ellipsis is dropped on both sides, so "Settings" and "Settings…" find each other. Among
  // several near matches the first in menu order wins.
  const QString wantedBare = MenuCommandPath::droppingTrailingEllipsis(wanted);
  for (const auto& [child, childTitle] : titled) {
    const QString comparable = MenuCommandPath::comparableTitle(childTitle);
    if (comparable == wanted || MenuCommandPath::droppingTrailingEllipsis(comparable) == wantedBare) return child;
  }
  return nullptr;
}

std::optional<Failure> MenuCommands::pressMenuItems(platform::AccessibleElement& application, QStringList path,
                                                    std::optional<QString> applicationName,
                                                    std::optional<QString> bundleIdentifier) {
  const auto elementTitle = application.title();
  if (!applicationName) applicationName = elementTitle;
  // Captures the path by reference: a failure made after the placeholder is replaced below shows
  // the real titles, an earlier one shows the path as it was passed in.
  const auto fail = [&](Failure::Kind kind) {
    Failure failure;
    failure.kind = kind;
    failure.context = {applicationName, bundleIdentifier, path};
    return failure;
  };

  const auto role = application.role();
  if (!role || *role != QLatin1String("AXApplication")) {
    Failure failure = fail(Failure::Kind::notApplicationRole);
    failure.role = role;
    return failure;
  }
  if (path.isEmpty()) return fail(Failure::Kind::emptyMenuPath);
  // An element without a title leaves the placeholder in place, and it is then searched for
  // literally. The path is this function's own copy, so the caller's list stays unchanged.
  if (elementTitle) {
    for (QString& title : path) {
      if (title == thisAppTitle()) title = *elementTitle;
    }
  }
  const auto menuBar = application.menuBar();
  if (!menuBar) return fail(Failure::Kind::menuBarNotExist);

  auto item = childWithTitle(*menuBar, path.front());
  if (!item) {
    Failure failure = fail(Failure::Kind::menuItemNotExist);
    failure.title = path.front();
    return failure;
  }
  for (int i = 1; i < path.size(); ++i) {
    const auto children = item->children();
    // Only the first child is searched as the submenu, so a null there counts as no submenu. For
    // File, Export, PDF with nothing under Export, i is 2 and the failure names Export at depth 1;
    // if only PDF is missing, it names PDF at depth 2.
    if (!children || children->empty() || !children->front()) {
      Failure failure = fail(Failure::Kind::submenuNotExist);
      failure.title = path[i - 1];
      failure.depth = i - 1;
      return failure;
    }
    item = childWithTitle(*children->front(), path[i]);
    if (!item) {
      Failure failure = fail(Failure::Kind::menuItemNotExist);
      failure.title = path[i];
      failure.depth = i;
      return failure;
    }
  }
  // Only the last item is pressed; the ones above it are just read.
  if (const int code = item->press(); code != platform::AccessibleElement::kSuccess) {
    Failure failure = fail(Failure::Kind::accessibilityPerformActionFailure);
    failure.error = code;
    return failure;
  }
  return std::nullopt;
}

}  // namespace actions
