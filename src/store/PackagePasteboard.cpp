/*
 * Encodes rows as a key-bindings package for the pasteboard and decodes them again from either a
 * live pasteboard or captured clipboard contents. Both readers only supply bytes: readPackage
 * takes the package type's data and a callable for the text, and settles which source wins and
 * which error is thrown. The overloads without a clock pass in the system one.
 */
#include "store/PackagePasteboard.h"

#include <QString>
#include <functional>
#include <optional>

void KeyBindingPackagePasteboard::writeKeyBindings(const std::vector<FlatKeysAndActionRow>& rows,
                                                   platform::Pasteboard& pasteboard) {
  writeKeyBindings(rows, pasteboard, *common::Clock::system());
}

void KeyBindingPackagePasteboard::writeKeyBindings(const std::vector<FlatKeysAndActionRow>& rows,
                                                   platform::Pasteboard& pasteboard, const common::Clock& clock) {
  // Encode before touching the pasteboard, so a failure leaves it as it was.
  const QByteArray bytes = KeyBindingPackageCodec::encode(KeyBindingPackage::make(rows, clock.nowDateTime()));
  // Clearing comes first, because it would otherwise wipe the new contents. The same JSON bytes
  // then go out twice, under the package type and as text.
  pasteboard.clearContents();
  pasteboard.setData(KeyBindingPackage::pasteboardType, bytes);
  pasteboard.setString(QString::fromUtf8(bytes));
}

namespace {

// Decodes what the clipboard holds; what is no package at all is told as the
// clipboard's, not as a selected file's.
KeyBindingImportPayload decodeClipboard(const QByteArray& bytes, const common::Clock& clock) {
  try {
    return KeyBindingPackageCodec::decodePayload(bytes, clock);
  } catch (const KeyBindingPackageError& error) {
    // Only this kind is reworded for the clipboard; an error of another kind leaves with its
    // details intact.
    if (error.kind() != KeyBindingPackageError::Kind::unsupportedFormat) throw;
    throw KeyBindingPackageError(KeyBindingPackageError::Kind::unsupportedPasteboardFormat);
  }
}

// The package type first, then the text (read only when needed). A decoding
// error is passed on as it is; only a backup goes on to the next source.
KeyBindingPackage readPackage(const std::optional<QByteArray>& data,
                              const std::function<std::optional<QByteArray>()>& text, const common::Clock& clock) {
  if (data) {
    KeyBindingImportPayload payload = decodeClipboard(*data, clock);
    // A payload without key bindings, such as a backup, gives null here and falls through to the
    // text. Package data that fails to decode has already thrown, so valid text beside it is not
    // tried.
    if (const KeyBindingPackage* package = payload.keyBindings()) return *package;
  }
  if (const std::optional<QByteArray> bytes = text()) {
    KeyBindingImportPayload payload = decodeClipboard(*bytes, clock);
    if (const KeyBindingPackage* package = payload.keyBindings()) return *package;
  }
  throw KeyBindingPackageError(KeyBindingPackageError::Kind::pasteboardDoesNotContainKeyBindings);
}

}  // namespace

KeyBindingPackage KeyBindingPackagePasteboard::readKeyBindings(const platform::Pasteboard& pasteboard) {
  return readKeyBindings(pasteboard, *common::Clock::system());
}

KeyBindingPackage KeyBindingPackagePasteboard::readKeyBindings(const platform::Pasteboard& pasteboard,
                                                               const common::Clock& clock) {
  const auto text = [&pasteboard]() -> std::optional<QByteArray> {
    if (const std::optional<QString> text = pasteboard.string()) return text->toUtf8();
    return std::nullopt;
  };
  return readPackage(pasteboard.data(KeyBindingPackage::pasteboardType), text, clock);
}

KeyBindingPackage KeyBindingPackagePasteboard::readKeyBindings(const platform::ClipboardContents& contents,
                                                               const common::Clock& clock) {
  // An absent format gives nullopt, which readPackage passes over, while a format that is present
  // but empty is still handed to the decoder.
  const auto format = [&contents](const QString& type) -> std::optional<QByteArray> {
    const auto it = contents.formats.constFind(type);
    if (it == contents.formats.constEnd()) return std::nullopt;
    return *it;
  };
  return readPackage(format(KeyBindingPackage::pasteboardType), [&] { return format(QStringLiteral("text/plain")); },
                     clock);
}

// Runs the full read and discards the result, so it costs as much as reading. A failure of any
// standard exception type counts as no key bindings.
bool KeyBindingPackagePasteboard::containsKeyBindings(const platform::Pasteboard& pasteboard) {
  try {
    (void)readKeyBindings(pasteboard);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
