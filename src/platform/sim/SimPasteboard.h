#pragma once
// An in-memory pasteboard for tests: it holds what was written and records
// every call.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

#include "platform/Pasteboard.h"

namespace platform::sim {

class SimPasteboard final : public Pasteboard {
 public:
  void clearContents() override;
  void setData(const QString& type, const QByteArray& data) override;
  void setString(const QString& text) override;
  std::optional<QByteArray> data(const QString& type) const override;
  std::optional<QString> string() const override;

  // The types held, plain text as "text/plain", in the order written.
  QStringList types() const override;
  bool holdsLastWrite() const override;
  // Another program takes the pasteboard with this text.
  void takeForAnotherProgram(const QString& text);
  // Every call, as "clear", "data:<type>" or "string".
  QStringList calls() const;
  int clearCount() const;

 private:
  mutable std::mutex m_mutex;
  QStringList m_order;
  QMap<QString, QByteArray> m_items;
  std::optional<QString> m_text;
  QStringList m_calls;
  bool m_taken = false;
};

}  // namespace platform::sim
