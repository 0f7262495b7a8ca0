#pragma once
// Names the key binding at which a configuration document failed to decode,
// for the alert that tells the user the file could not be loaded.
#include <QByteArray>
#include <QString>
#include <exception>

// "Key binding 3 (Space, G H: insertText, id 1A2B…): <reason>" when the
// failure lies inside one binding of the document; otherwise the reason alone.
QString describeLoadFailure(const QByteArray& bytes, const std::exception& error);
