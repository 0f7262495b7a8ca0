#pragma once
// The user-defaults store: named suites of typed preference values. Each suite
// has a persistent domain (the values the user or the app stored) and a
// registration domain (defaults registered at start-up, never stored). Readers
// see the stored value first, then the registered one.
//
// Values are QVariants of these types: bool, double (integers are read back as
// double), QString, QByteArray (data), QDateTime (date), QVariantList and
// QVariantMap of the same types.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class UserDefaults {
 public:
  using ListenerId = std::uint64_t;

  virtual ~UserDefaults() = default;

  // The suite's name ("name.tirl.Orvane" for the standard suite).
  virtual QString suiteName() const = 0;

  // The stored value, else the registered default.
  virtual std::optional<QVariant> value(const QString& key) const = 0;
  // The stored value only; registered defaults do not count.
  virtual std::optional<QVariant> persistentValue(const QString& key) const = 0;
  // Whether the persistent domain exists at all (something was stored once).
  virtual bool hasPersistentDomain() const = 0;
  // Stores a value; an invalid QVariant removes the key.
  virtual void setValue(const QString& key, const QVariant& value) = 0;
  virtual void removeValue(const QString& key) = 0;
  // Adds to the registration domain (later registrations win per key).
  virtual void registerDefaults(const QVariantMap& defaults) = 0;
  virtual QVariantMap registeredDefaults() const = 0;

  // Another suite of the same store, or null when it cannot be opened.
  virtual std::shared_ptr<UserDefaults> suite(const QString& name) const = 0;

  // Runs `listener` after every change of the suite's values: on the changing
  // thread for changes made in this process, on the watching thread (the one
  // that added the first listener) for changes another process made on disk.
  virtual ListenerId addChangeListener(std::function<void()> listener) = 0;
  virtual void removeChangeListener(ListenerId id) = 0;

  // Typed reads over value(). Each returns nullopt unless the value has that type.
  std::optional<double> numberValue(const QString& key) const;
  std::optional<double> persistentNumberValue(const QString& key) const;
  std::optional<QString> stringValue(const QString& key) const;
  std::optional<QByteArray> dataValue(const QString& key) const;
  std::optional<QDateTime> dateValue(const QString& key) const;
  // An array that holds strings only.
  std::optional<QStringList> stringArrayValue(const QString& key) const;
  // A Boolean as preferences read one: a Boolean, a number (non-zero is true)
  // or the texts "true"/"yes"/"1"; false without a value.
  bool boolValue(const QString& key) const;
  std::optional<bool> optionalBoolValue(const QString& key) const;
  std::optional<bool> persistentBoolValue(const QString& key) const;

  void setBool(const QString& key, bool value) { setValue(key, QVariant(value)); }
  void setNumber(const QString& key, double value) { setValue(key, QVariant(value)); }
  void setString(const QString& key, const QString& value) { setValue(key, QVariant(value)); }
  void setData(const QString& key, const QByteArray& value) { setValue(key, QVariant(value)); }
  void setDate(const QString& key, const QDateTime& value) { setValue(key, QVariant(value)); }
  void setStringArray(const QString& key, const QStringList& value);

  static bool isNumber(const QVariant& value);
  static std::optional<bool> toBool(const QVariant& value);
};

// The app's standard suite: a file-backed suite named after the bundle
// identifier in the preferences folder. Only the app's start-up asks for it.
std::shared_ptr<UserDefaults> standardUserDefaults();

}  // namespace platform
