/*
 * Relays the page player's drawing, timer and open callbacks unchanged to a delegate that may
 * disappear at any time. Each method fetches the delegate anew and keeps the pointer in a local,
 * so the check and the call use the same one.
 */
#include "halvic/sdk/live/doc/HVDocSwfEvent.h"

void HVDocSwfEvent::OnBeginDraw(SwfPlayerBase* player)
{
    if (auto* delegate = m_delegate.get())
        delegate->OnBeginDraw(player);
}

void HVDocSwfEvent::OnEndDraw(SwfPlayerBase* player)
{
    if (auto* delegate = m_delegate.get())
        delegate->OnEndDraw(player);
}

void HVDocSwfEvent::OnSetTimer(SwfPlayerBase* player)
{
    if (auto* delegate = m_delegate.get())
        delegate->OnSetTimer(player);
}

void HVDocSwfEvent::OnKillTimer(SwfPlayerBase* player)
{
    if (auto* delegate = m_delegate.get())
        delegate->OnKillTimer(player);
}

void HVDocSwfEvent::NeedDraw(SwfPlayerBase* player)
{
    if (auto* delegate = m_delegate.get())
        delegate->NeedDraw(player);
}

void HVDocSwfEvent::OnOpenComplete(SwfPlayerBase* player, int userID)
{
    if (auto* delegate = m_delegate.get())
        delegate->OnOpenComplete(player, userID);
}
