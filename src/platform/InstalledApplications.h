#pragma once
// The applications installed for the user, as the desktop's menus show them:
// the desktop entries of the XDG data folders (~/.local/share/applications
// before the system's), each with its name and icon. The app chooser lists
// them; a chosen application is stored by its desktop entry's path.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace platform {

struct InstalledApplication {
  QString name;          // the entry's Name, in the user's language
  QString path;          // absolute path of the desktop entry
  QString iconName;      // an icon-theme name or an absolute image path; may be empty
  QString genericName;   // such as "Web Browser"; may be empty
  QStringList keywords;  // the entry's Keywords
  QString executable;    // the program its Exec line starts; may be empty
  bool operator==(const InstalledApplication&) const = default;
};

class InstalledApplications {
 public:
  virtual ~InstalledApplications() = default;
  // Every application a menu shows, each desktop-file id once (the user's
  // entry over the system's), sorted by name.
  virtual std::vector<InstalledApplication> applications() const = 0;
};

// The process's source of the list: the desktop's, set by the app at start;
// null until then (the chooser then lists nothing and still offers any executable).
std::shared_ptr<InstalledApplications> installedApplications();
void setInstalledApplications(std::shared_ptr<InstalledApplications> applications);

}  // namespace platform
