/*
 * Keeps one line of places per conversation number and runs it from the front, stopping at the
 * first place that is not ready. Tickets count up across conversations, and m_lineOf leads from a
 * ticket back to its line. With A and B reserved in turn, ready(B) runs nothing; ready(A) then
 * runs A and B.
 */
#include "TolvaneIM/TLConversationSendQueue.h"

TLConversationSendQueue::Ticket TLConversationSendQueue::reserve(const QString& convNo) {
    const Ticket ticket = ++m_nextTicket;
    m_lines[convNo].append(Place{ticket, false, {}});
    m_lineOf.insert(ticket, convNo);
    return ticket;
}

void TLConversationSendQueue::ready(Ticket ticket, Send send) {
    const auto line = m_lineOf.constFind(ticket);
    if (line == m_lineOf.constEnd())
        return;
    const QString convNo = *line;
    for (Place& place : m_lines[convNo]) {
        if (place.ticket == ticket) {
            place.ready = true;
            place.send = std::move(send);
            break;
        }
    }
    runReady(convNo);
}

void TLConversationSendQueue::runReady(const QString& convNo) {
    // A send that makes another send of the same conversation (a callback
    // that answers at once) adds to the line; the loop below takes it in turn.
    if (m_running.value(convNo))
        return;
    m_running.insert(convNo, true);
    while (true) {
        // Looked up again in each round: a send may reserve places, and a growing hash can move
        // its entries.
        auto it = m_lines.find(convNo);
        if (it == m_lines.end() || it->isEmpty() || !it->first().ready)
            break;
        Place place = it->takeFirst();
        m_lineOf.remove(place.ticket);
        if (place.send) {
            // Copied to the stack, since `this` may be gone once send() returns.
            const std::weak_ptr<int> alive = m_alive;
            place.send();
            if (alive.expired())
                return;
        }
    }
    m_running.remove(convNo);
    if (auto it = m_lines.find(convNo); it != m_lines.end() && it->isEmpty())
        m_lines.erase(it);
}

int TLConversationSendQueue::waitingCount(const QString& convNo) const {
    return int(m_lines.value(convNo).size());
}
