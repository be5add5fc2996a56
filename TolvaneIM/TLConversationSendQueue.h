#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The sends of each conversation in the order they were made. A place is
// taken when a message is made; its send is handed in once its content is
// known (a file upload may end early or late), and runs only after the
// sends of every earlier place of the same conversation ran. A place given
// no send (a failed upload) lets the ones behind it go on. Main thread.
class TLConversationSendQueue {
public:
    using Ticket = quint64;
    using Send = std::function<void()>;

    // A place at the end of `convNo`'s line.
    Ticket reserve(const QString& convNo);
    // The place's send (none: nothing to send); it runs now when every
    // earlier place ran, otherwise once they have.
    void ready(Ticket ticket, Send send);
    // Places not run yet in `convNo`'s line.
    int waitingCount(const QString& convNo) const;

private:
    struct Place {
        Ticket ticket = 0;
        bool ready = false;
        Send send;
    };
    void runReady(const QString& convNo);

    QHash<QString, QList<Place>> m_lines;
    QHash<Ticket, QString> m_lineOf;
    QHash<QString, bool> m_running;
    Ticket m_nextTicket = 0;
    // A send whose callback drops the queue's owner ends the loop.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
