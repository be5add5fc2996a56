/*
 * Hands the shared route table a factory that builds the chat room page and returns it as an
 * os::ViewController.
 */
#include "Controllers/Chat/ChatRoutes.h"

#include "Controllers/Chat/V9TLChatViewController.h"
#include "Controllers/Common/routes/ChatRoutes.h"

void installChatRoutes() {
    ChatRoutes routes;
    routes.makeChatRoomPage = [](std::shared_ptr<TLChatRoomData> room) -> os::ViewController* {
        return new V9TLChatViewController(std::move(room));
    };
    ChatRoutes::install(std::move(routes));
}
