#include "engine/EngineNeighbours.h"

#include <QCoreApplication>
#include <QMetaObject>

HintRequestQueue::HintRequestQueue(std::shared_ptr<EngineHintWindow> window) : m_state(std::make_shared<State>()) {
  m_state->window = std::move(window);
}

void HintRequestQueue::request(std::function<void(EngineHintWindow&)> apply) {
  quint64 ticket;
  {
    std::lock_guard lock(m_state->ticketLock);
    ticket = ++m_state->lastTicket;
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [state = m_state, ticket, apply = std::move(apply)]() mutable { state->deliver(ticket, std::move(apply)); },
      Qt::QueuedConnection);
}

void HintRequestQueue::State::deliver(quint64 ticket, std::function<void(EngineHintWindow&)> apply) {
  waiting.emplace(ticket, std::move(apply));
  for (auto it = waiting.begin(); it != waiting.end() && it->first == lastApplied + 1; it = waiting.begin()) {
    auto next = std::move(it->second);
    waiting.erase(it);
    ++lastApplied;
    if (window) next(*window);
  }
}
