#pragma once

#include "Models/TLUserData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLConversation.h"

#include <memory>
#include <variant>

// The other side of a message as the screens hand it over: a recent
// conversation, a person or a course or classroom group. Empty stands for
// any other record (nothing is sent to it).
using TLMessageTarget = std::variant<std::monostate, std::shared_ptr<TLConversation>, std::shared_ptr<TLUserData>,
                                     std::shared_ptr<TLChatRoomData>>;
