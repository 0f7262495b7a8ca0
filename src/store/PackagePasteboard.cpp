#include "store/PackagePasteboard.h"

#include <QString>
#include <optional>

void KeyBindingPackagePasteboard::writeKeyBindings(const std::vector<FlatKeysAndActionRow>& rows,
                                                   platform::Pasteboard& pasteboard) {
  writeKeyBindings(rows, pasteboard, *common::Clock::system());
}

void KeyBindingPackagePasteboard::writeKeyBindings(const std::vector<FlatKeysAndActionRow>& rows,
                                                   platform::Pasteboard& pasteboard, const common::Clock& clock) {
  // Encode before touching the pasteboard, so a failure leaves it as it was.
  const QByteArray bytes = KeyBindingPackageCodec::encode(KeyBindingPackage::make(rows, clock.nowDateTime()));
  pasteboard.clearContents();
  pasteboard.setData(KeyBindingPackage::pasteboardType, bytes);
  pasteboard.setString(QString::fromUtf8(bytes));
}

KeyBindingPackage KeyBindingPackagePasteboard::readKeyBindings(const platform::Pasteboard& pasteboard) {
  return readKeyBindings(pasteboard, *common::Clock::system());
}

KeyBindingPackage KeyBindingPackagePasteboard::readKeyBindings(const platform::Pasteboard& pasteboard,
                                                               const common::Clock& clock) {
  // A decoding error is passed on as it is; only a backup goes on to the next source.
  if (const std::optional<QByteArray> data = pasteboard.data(KeyBindingPackage::pasteboardType)) {
    KeyBindingImportPayload payload = KeyBindingPackageCodec::decodePayload(*data, clock);
    if (const KeyBindingPackage* package = payload.keyBindings()) return *package;
  }
  if (const std::optional<QString> text = pasteboard.string()) {
    KeyBindingImportPayload payload = KeyBindingPackageCodec::decodePayload(text->toUtf8(), clock);
    if (const KeyBindingPackage* package = payload.keyBindings()) return *package;
  }
  throw KeyBindingPackageError(KeyBindingPackageError::Kind::pasteboardDoesNotContainKeyBindings);
}

bool KeyBindingPackagePasteboard::containsKeyBindings(const platform::Pasteboard& pasteboard) {
  try {
    (void)readKeyBindings(pasteboard);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
