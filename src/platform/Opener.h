#pragma once
// Opening a URL with the user's default application: a file in its default
// application, a folder in the file manager, a web address in the browser.
#include <QString>
#include <QUrl>
#include <functional>

namespace platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // False when no application could be started for the URL.
  virtual bool openURL(const QUrl& url) = 0;
  // The same, telling `failed` later (on the main thread) when the desktop
  // found no application for the URL after all (no browser for a web page).
  virtual void openURL(const QUrl& url, std::function<void()> failed) {
    if (!openURL(url) && failed) failed();
  }
  // Shows a file selected in the file manager, or its folder where the file
  // manager cannot select it. False when nothing could be opened.
  virtual bool revealFile(const QString& path) = 0;
};

}  // namespace platform
