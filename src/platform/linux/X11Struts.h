#pragma once
// Reading the struts panels and docks publish on the X server.
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

#include "platform/linux/WorkArea.h"

namespace platform::linux_x11 {

struct RootStruts {
  QSize root;  // the root window, whose edges the struts count from
  std::vector<Strut> struts;
  // The window manager's work area of the current virtual desktop
  // (_NET_WORKAREA), when it publishes one: one rectangle for all monitors.
  std::optional<QRect> workArea;
};

// The struts of the windows the window manager lists in _NET_CLIENT_LIST (or,
// without that list, of the mapped top-level windows) on the current virtual
// desktop or on all of them: _NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT; and
// the work area. Nothing without an X session. Takes the shared connection's mutex.
std::optional<RootStruts> readRootStruts();

// The root window and the atoms of its properties whose change can move a
// strut: the window manager's work area (which it publishes anew whenever a
// strut changes), its client list and the current virtual desktop. Nothing
// without an X session. Takes the shared connection's mutex.
struct StrutSources {
  unsigned long root = 0;
  std::vector<unsigned long> atoms;
};
std::optional<StrutSources> rootPropertiesStrutsFollow();

}  // namespace platform::linux_x11
