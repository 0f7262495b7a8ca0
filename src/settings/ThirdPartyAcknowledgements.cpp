/*
 * Supplies the credits for libraries and artwork, pairing each entry with its full licence text.
 * software() and design() build their lists on the first call and hand out references to the same
 * lists afterwards. The library entries get their texts from the table in LicenseTexts.h through
 * licenseText(), by name, while the artwork entry carries its text inline.
 */
#include "settings/ThirdPartyAcknowledgements.h"

#include <QStringList>
#include <cstring>

#include "settings/LicenseTexts.h"

namespace settings {

namespace ThirdPartyAcknowledgements {

// Compares names exactly, including case, and returns the first match decoded from UTF-8. An
// unknown name gives an empty string without any warning, so a misspelt key shows up only as an
// entry with no text.
QString licenseText(const char* name) {
  for (const LicenseText& license : kLicenseTexts) {
    if (std::strcmp(license.name, name) == 0) return QString::fromUtf8(license.text);
  }
  return {};
}

namespace {
// Puts the texts one after another in the given order with three line breaks between them. A name
// that is not found still takes its place as an empty text.
QString joined(std::initializer_list<const char*> names) {
  QStringList texts;
  for (const char* name : names) texts.append(licenseText(name));
  return texts.join(QStringLiteral("\n\n\n"));
}
}  // namespace

// The static list is created once, in a thread-safe way, and lives until the program ends, so
// callers may keep the reference. A new entry needs a key that exists in the licence table; two
// entries may share one, as GLib and AT-SPI2 do with "LGPL-2.1".
const std::vector<ThirdPartyAcknowledgement>& software() {
  static const std::vector<ThirdPartyAcknowledgement> list{
      {QStringLiteral("Qt"), QStringLiteral("GNU Lesser General Public License v3.0"),
       QStringLiteral("Copyright (C) The Qt Company Ltd. and other contributors"),
       // The LGPL is a set of additional permissions on top of the GPL: both texts.
       joined({"LGPL-3.0", "GPL-3.0"})},
      {QStringLiteral("libzip"), QStringLiteral("BSD 3-Clause License"),
       QStringLiteral("Copyright (C) 1999-2017 Dieter Baron and Thomas Klausner"), licenseText("libzip-BSD-3-Clause")},
      {QStringLiteral("GLib and GIO"), QStringLiteral("GNU Lesser General Public License v2.1 or later"),
       QStringLiteral("Copyright (C) The GLib authors"), licenseText("LGPL-2.1")},
      {QStringLiteral("libatspi (AT-SPI2)"), QStringLiteral("GNU Lesser General Public License v2.1 or later"),
       QStringLiteral("Copyright (C) The AT-SPI2 authors, Sun Microsystems, Novell, Codethink"),
       licenseText("LGPL-2.1")},
      {QStringLiteral("xkbcommon"), QStringLiteral("MIT License"),
       QStringLiteral("Copyright The Open Group, Dan Nicholson and other contributors"), licenseText("xkbcommon-MIT")},
      {QStringLiteral("OpenSSL (libcrypto)"), QStringLiteral("Apache License 2.0"),
       QStringLiteral("Copyright (C) The OpenSSL Project Authors"), licenseText("Apache-2.0")},
      {QStringLiteral("X11 client libraries (libX11, libXi, libXtst, libXRes, libxcb)"),
       QStringLiteral("MIT/X11 License"), QStringLiteral("Copyright The X.Org Foundation and the XCB developers"),
       licenseText("X11-MIT")},
  };
  return list;
}

// Built once and kept like the list in software(), but with no lookup in the licence table.
const std::vector<ThirdPartyAcknowledgement>& design() {
  static const std::vector<ThirdPartyAcknowledgement> list{
      {QStringLiteral("Orvane logo and tray icons"), QStringLiteral("Orvane artwork"),
       QStringLiteral("Drawn for Orvane by the Orvane developers"),
       QStringLiteral("The rocket logo and the tray images were drawn for Orvane. They identify Orvane and ship "
                      "with it; please do not use them for other software.")},
  };
  return list;
}

}  // namespace ThirdPartyAcknowledgements

}  // namespace settings
