#include "platform/linux/DesktopOpener.h"

#include <QDesktopServices>

namespace platform::linux_x11 {

bool DesktopOpener::openURL(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace platform::linux_x11
