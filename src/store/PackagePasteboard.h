#pragma once
// Key bindings on the pasteboard: copying rows as a key-bindings package (under
// its own type and as plain text, so other applications receive the JSON) and
// reading them back.
#include <vector>

#include "common/Clock.h"
#include "model/FlatKeysAndActionRow.h"
#include "platform/ClipboardCapture.h"
#include "platform/Pasteboard.h"
#include "store/KeyBindingPackage.h"

struct KeyBindingPackagePasteboard {
  // Replaces the pasteboard's contents with a package of the rows, in order.
  // Throws EncodingError (the pasteboard is then left untouched).
  static void writeKeyBindings(const std::vector<FlatKeysAndActionRow>& rows, platform::Pasteboard& pasteboard);
  static void writeKeyBindings(const std::vector<FlatKeysAndActionRow>& rows, platform::Pasteboard& pasteboard,
                               const common::Clock& clock);
  // The package type is read first, then plain text. Throws
  // KeyBindingPackageError: unsupportedPasteboardFormat for data that does
  // not decode, pasteboardDoesNotContainKeyBindings when neither holds key
  // bindings.
  static KeyBindingPackage readKeyBindings(const platform::Pasteboard& pasteboard);
  static KeyBindingPackage readKeyBindings(const platform::Pasteboard& pasteboard, const common::Clock& clock);
  // The same reading of what a clipboard capture took.
  static KeyBindingPackage readKeyBindings(const platform::ClipboardContents& contents, const common::Clock& clock);
  // Whether reading would succeed.
  static bool containsKeyBindings(const platform::Pasteboard& pasteboard);
};
