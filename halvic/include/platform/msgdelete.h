// Deletion on another core thread: an object whose destructor must run on
// its network thread is handed to that thread as a message.
#ifndef HALVIC_PLATFORM_MSGDELETE_H
#define HALVIC_PLATFORM_MSGDELETE_H

#include "logwrapper.h"
#include "msgqueue.h"
#include "resultcode.h"
#include "threadwrapper.h"

// Deletes its object when fired on the target thread. A message destroyed
// unfired (refused or left pending by its queue) still deletes the object,
// on whatever thread disposes of it, so the object is never leaked.
//
// Ownership: the caller creates the message with new. When Launch returns
// RV_ERROR_INVALID_ARG, RV_ERROR_ALREADY_INITIALIZED or RV_ERROR_NOT_AVAILABLE
// the message was not handed to any queue and the caller still owns it
// (deleting it deletes the object); otherwise the queue fires or disposes of it.
template <class DeleteType>
class CMsgDelT : public IMsg {
public:
    explicit CMsgDelT(DeleteType* inDelete) : m_deleteType(inDelete) { UC_ASSERTE(m_deleteType); }

    ~CMsgDelT() override
    {
        if (!m_haveDeleted)
            DeleteTarget();
    }

    CMsgDelT(const CMsgDelT&) = delete;
    CMsgDelT& operator=(const CMsgDelT&) = delete;

    int Launch(CThreadWrapper* inThread)
    {
        UC_ASSERTE_RETURN(inThread, RV_ERROR_INVALID_ARG);
        UC_ASSERTE_RETURN(!m_haveLaunched, RV_ERROR_ALREADY_INITIALIZED);
        IMsgQueue* queue = inThread->GetMsgQueue();
        if (!queue)
            return RV_ERROR_NOT_AVAILABLE;
        m_haveLaunched = true;
        int rv = queue->Post(this);
        if (rv != RV_OK)
            UC_WARNING_TRACE("CMsgDelT::Launch, PostEvent() failed! rv=" << rv);
        return rv;
    }

    int OnEventFire() override
    {
        UC_ASSERTE(m_haveLaunched);
        UC_ASSERTE(!m_haveDeleted);
        if (!m_haveDeleted)
            DeleteTarget();
        return RV_OK;
    }

    bool HaveLaunched() const { return m_haveLaunched; }
    bool HaveDeleted() const { return m_haveDeleted; }

private:
    void DeleteTarget()
    {
        m_haveDeleted = true;
        DeleteType* target = m_deleteType;
        m_deleteType = nullptr;
        delete target;
    }

    DeleteType* m_deleteType;
    bool m_haveLaunched = false;
    bool m_haveDeleted = false;
};

// Deletes the object on its thread, by a message, while that thread exists;
// a queue that refuses or drops the message deletes it where it does so. With
// no thread (or no queue: its loop has ended) the object is deleted here, so
// it must then be safe to delete anywhere.
template <class DeleteType>
void DeleteOnThread(DeleteType* inObject, const CThreadLink& inThread)
{
    auto* msg = new CMsgDelT<DeleteType>(inObject);
    int rv = RV_ERROR_NOT_AVAILABLE;
    inThread.Visit([&](CThreadWrapper& inTarget) { rv = msg->Launch(&inTarget); });
    // Not handed to a queue: the message is still ours.
    if (rv == RV_ERROR_INVALID_ARG || rv == RV_ERROR_ALREADY_INITIALIZED || rv == RV_ERROR_NOT_AVAILABLE)
        delete msg;
}

#endif
