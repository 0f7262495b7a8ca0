/*
 * Keeps typed data and a text string side by side, with one list giving the order of their types.
 * Each write logs a call and marks the contents as the app's own, until takeForAnotherProgram()
 * replaces them.
 */
#include "platform/sim/SimPasteboard.h"

namespace platform::sim {

namespace {
const QString kPlainText = QStringLiteral("text/plain");
}

void SimPasteboard::clearContents() {
  std::lock_guard lock(m_mutex);
  m_order.clear();
  m_items.clear();
  m_text.reset();
  m_taken = false;
  // The log itself is not emptied, so calls() spans several clears.
  m_calls << QStringLiteral("clear");
}

void SimPasteboard::setData(const QString& type, const QByteArray& data) {
  std::lock_guard lock(m_mutex);
  // Writing a type again replaces its data but keeps its place in the order.
  if (!m_items.contains(type)) m_order << type;
  m_items[type] = data;
  m_taken = false;
  m_calls << QStringLiteral("data:") + type;
}

void SimPasteboard::setString(const QString& text) {
  std::lock_guard lock(m_mutex);
  if (!m_text) m_order << kPlainText;
  m_text = text;
  m_taken = false;
  m_calls << QStringLiteral("string");
}

std::optional<QByteArray> SimPasteboard::data(const QString& type) const {
  std::lock_guard lock(m_mutex);
  // The string takes precedence over bytes stored under "text/plain".
  if (type == kPlainText && m_text) return m_text->toUtf8();
  const auto it = m_items.constFind(type);
  if (it == m_items.constEnd()) return std::nullopt;
  return *it;
}

std::optional<QString> SimPasteboard::string() const {
  std::lock_guard lock(m_mutex);
  return m_text;
}

QStringList SimPasteboard::types() const {
  std::lock_guard lock(m_mutex);
  return m_order;
}

bool SimPasteboard::holdsLastWrite() const {
  std::lock_guard lock(m_mutex);
  return !m_taken;
}

void SimPasteboard::takeForAnotherProgram(const QString& text) {
  std::lock_guard lock(m_mutex);
  m_order = QStringList{kPlainText};
  m_items.clear();
  m_text = text;
  // Not logged as a call, since the app did not make it.
  m_taken = true;
}

QStringList SimPasteboard::calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

int SimPasteboard::clearCount() const {
  std::lock_guard lock(m_mutex);
  // Whole entries are compared, so a "data:" entry does not count.
  return static_cast<int>(m_calls.count(QStringLiteral("clear")));
}

}  // namespace platform::sim
