/*
 * Opens a room's chat page through the installed factory, doing nothing without a navigation, room
 * or factory.
 */
#include "Controllers/Common/routes/ChatRoutes.h"

#include "os/ui/NavigationController.h"

void ChatRoutes::pushChatRoom(os::NavigationController* navigation, std::shared_ptr<TLChatRoomData> room) {
    if (navigation && room && installed().makeChatRoomPage)
        navigation->pushViewController(installed().makeChatRoomPage(std::move(room)), true);
}
