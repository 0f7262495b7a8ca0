/*
 * Builds the sorted list of applications that menus would show, copying what GIO reports into
 * plain Qt values. Each entry passes the filters in applications(), with the helpers turning C
 * strings and icons into QStrings. GIO's objects are released before sorting, so the result keeps
 * no pointer into them.
 */
#include "platform/linux/GioInstalledApplications.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QCollator>
#include <algorithm>

namespace platform::linux_x11 {

namespace {

QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

// A themed icon's first name, or a file icon's path.
QString iconName(GIcon* icon) {
  if (!icon) return {};
  if (G_IS_THEMED_ICON(icon)) {
    const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    return names && names[0] ? QString::fromUtf8(names[0]) : QString();
  }
  // The GFile belongs to the icon and is not released, while the path is a new string that must be
  // freed. A file without a local path yields an empty name.
  if (G_IS_FILE_ICON(icon)) {
    GFile* file = g_file_icon_get_file(G_FILE_ICON(icon));
    char* path = file ? g_file_get_path(file) : nullptr;
    const QString result = text(path);
    g_free(path);
    return result;
  }
  return {};
}

}  // namespace

std::vector<InstalledApplication> GioInstalledApplications::applications() const {
  std::vector<InstalledApplication> result;
  GList* all = g_app_info_get_all();
  for (GList* item = all; item; item = item->next) {
    GAppInfo* info = G_APP_INFO(item->data);
    if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info)) continue;
    GDesktopAppInfo* desktop = G_DESKTOP_APP_INFO(info);
    InstalledApplication application;
    application.path = text(g_desktop_app_info_get_filename(desktop));
    // An entry with no file behind it is left out, since its path would be empty.
    if (application.path.isEmpty()) continue;
    application.name = text(g_app_info_get_name(info));
    application.iconName = iconName(g_app_info_get_icon(info));
    application.genericName = text(g_desktop_app_info_get_generic_name(desktop));
    if (const char* const* keywords = g_desktop_app_info_get_keywords(desktop)) {
      for (const char* const* keyword = keywords; *keyword; ++keyword) application.keywords << text(*keyword);
    }
    application.executable = text(g_app_info_get_executable(info));
    result.push_back(std::move(application));
  }
  // The list and a reference to each element belong to the caller, so both are freed here.
  g_list_free_full(all, g_object_unref);
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Digits compare as numbers, so "Tool 2" comes before "Tool 10". Equal names fall back to the
  // path, which keeps their order the same between calls.
  collator.setNumericMode(true);
  std::stable_sort(result.begin(), result.end(), [&](const InstalledApplication& a, const InstalledApplication& b) {
    const int order = collator.compare(a.name, b.name);
    return order != 0 ? order < 0 : a.path < b.path;
  });
  return result;
}

}  // namespace platform::linux_x11
