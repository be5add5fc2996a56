#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <functional>
#include <memory>

class TLChatRoomData;

// The chat feature's pages.
struct ChatRoutes : TLPageRouter::Table<ChatRoutes> {
    // The second generation's group chat of a course or classroom room,
    // owned by the caller.
    std::function<os::ViewController*(std::shared_ptr<TLChatRoomData> room)> makeChatRoomPage;

    // Pushes the room's chat onto `navigation` (animated).
    static void pushChatRoom(os::NavigationController* navigation, std::shared_ptr<TLChatRoomData> room);
};
