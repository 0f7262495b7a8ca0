#include "engine/EngineNeighbours.h"

#include <QCoreApplication>
#include <QMetaObject>

HintRequestQueue::HintRequestQueue(std::shared_ptr<EngineHintWindow> window) : m_window(std::move(window)) {}

void HintRequestQueue::request(std::function<void(EngineHintWindow&)> apply) {
  quint64 ticket;
  {
    std::lock_guard lock(m_ticketLock);
    ticket = ++m_lastTicket;
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [this, ticket, apply = std::move(apply)]() mutable { deliver(ticket, std::move(apply)); },
      Qt::QueuedConnection);
}

void HintRequestQueue::deliver(quint64 ticket, std::function<void(EngineHintWindow&)> apply) {
  m_waiting.emplace(ticket, std::move(apply));
  for (auto it = m_waiting.begin(); it != m_waiting.end() && it->first == m_lastApplied + 1; it = m_waiting.begin()) {
    auto next = std::move(it->second);
    m_waiting.erase(it);
    ++m_lastApplied;
    if (m_window) next(*m_window);
  }
}
