/*
 * Numbers each hint-window request on the calling thread, posts it, and parks it in the shared
 * state until every smaller number has been applied or written off as lost.
 */
#include "engine/EngineNeighbours.h"

#include <QCoreApplication>
#include <QMetaObject>

HintRequestQueue::HintRequestQueue(std::shared_ptr<EngineHintWindow> window, Post post)
    : m_state(std::make_shared<State>()), m_post(std::move(post)) {
  m_state->window = std::move(window);
  if (!m_post) {
    m_post = [](std::function<void()> work) {
      QCoreApplication* app = QCoreApplication::instance();
      // Without an application object this yields false, and request() then records the ticket as
      // lost.
      return app && QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    };
  }
}

void HintRequestQueue::request(std::function<void(EngineHintWindow&)> apply) {
  quint64 ticket;
  {
    std::lock_guard lock(m_state->ticketLock);
    ticket = ++m_state->lastTicket;
  }
  const bool posted =
      m_post([state = m_state, ticket, apply = std::move(apply)]() mutable { state->deliver(ticket, std::move(apply)); });
  if (!posted) {
    // The request is lost; the main thread steps over its ticket with the next
    // delivery instead of waiting for it for ever.
    std::lock_guard lock(m_state->ticketLock);
    m_state->lostTickets.insert(ticket);
  }
}

void HintRequestQueue::State::deliver(quint64 ticket, std::function<void(EngineHintWindow&)> apply) {
  // If ticket 2 arrives first it stays parked; the arrival of ticket 1 then runs both, 1 before 2.
  waiting.emplace(ticket, std::move(apply));
  for (;;) {
    const quint64 next = lastApplied + 1;
    if (auto it = waiting.find(next); it != waiting.end()) {
      auto work = std::move(it->second);
      waiting.erase(it);
      // Entry and counter are settled before the work runs, so a delivery nested inside it
      // continues with the next ticket.
      ++lastApplied;
      if (window) work(*window);
      continue;
    }
    std::lock_guard lock(ticketLock);
    if (lostTickets.erase(next) == 0) break;
    ++lastApplied;
  }
}
