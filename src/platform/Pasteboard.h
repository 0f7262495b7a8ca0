#pragma once
// The general pasteboard (the clipboard): typed data items plus plain text.
// Writers clear it first and then add every representation of one item.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Removes everything the pasteboard holds.
  virtual void clearContents() = 0;
  // Adds data under a type (a MIME format such as "name.tirl.Orvane.key-bindings").
  virtual void setData(const QString& type, const QByteArray& data) = 0;
  // Adds a plain-text representation.
  virtual void setString(const QString& text) = 0;
  // Replaces what it holds by these representations (and the plain text,
  // when given) in one change: never empty in between, which a clipboard
  // manager would take for a clipboard to fill.
  virtual void setContents(const QMap<QString, QByteArray>& data, const std::optional<QString>& text) {
    clearContents();
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) setData(it.key(), it.value());
    if (text) setString(*text);
  }
  // The data held under the type, or nothing.
  virtual std::optional<QByteArray> data(const QString& type) const = 0;
  // The plain text held, or nothing.
  virtual std::optional<QString> string() const = 0;
  // The types (MIME formats) held, plain text as "text/plain"; data(type)
  // reads each of them.
  virtual QStringList types() const = 0;
  // Whether it still holds what this process wrote last: no other program
  // has taken it since.
  virtual bool holdsLastWrite() const = 0;
};

}  // namespace platform
