#pragma once
// Every way pressing a menu item by its path of titles can fail, with the
// application and the path it concerned and a readable description.
#include <QString>
#include <QStringList>
#include <optional>

namespace actions {

struct AccessibilityMenuPressingFailure {
  enum class Kind {
    emptyMenuPath,
    notApplicationRole,
    menuBarNotExist,
    submenuNotExist,
    menuItemNotExist,
    accessibilityPerformActionFailure,
  };

  struct Context {
    std::optional<QString> applicationName;
    std::optional<QString> bundleIdentifier;
    QStringList menuPath;

    // "App: <app>\nMenu path: A > B" ("(empty)" for no titles).
    QString diagnosticDescription() const;
    // The name (or "Unknown application") and " (<bundle id>)" when known.
    QString appDescription() const;
    bool operator==(const Context&) const = default;
  };

  Kind kind = Kind::emptyMenuPath;
  Context context;
  std::optional<QString> role;  // notApplicationRole
  QString title;                // submenuNotExist: the parent's title; menuItemNotExist: the missing title
  int depth = 0;                // zero-based position in the path of `title`
  int error = 0;                // accessibilityPerformActionFailure: the accessibility code

  QString errorDescription() const;
  // The text for an accessibility error code.
  static QString description(int code);
  bool operator==(const AccessibilityMenuPressingFailure&) const = default;
};

}  // namespace actions
