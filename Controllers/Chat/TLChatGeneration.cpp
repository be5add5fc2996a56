/*
 * Supplies the two fixed sets of options that make one chat screen behave as either generation.
 */
#include "Controllers/Chat/TLChatGeneration.h"

const TLChatGeneration& TLChatGeneration::first() {
    // Built on the first call and shared by later ones, so callers may keep the reference. Empty
    // texts select showing the error itself.
    static const TLChatGeneration generation{
        .firstGenerationPages = true,
        .userFetchFailureText = {},
        .conversationFailureText = {},
        .membersFailureShowsServerMessage = false,
        .tintsGroupIcon = true,
        .stripsPushTitle = true,
        .opensCourseSetLinks = true,
    };
    return generation;
}

const TLChatGeneration& TLChatGeneration::second() {
    // Opposite to first() in each flag, and both failure texts are filled in.
    static const TLChatGeneration generation{
        .firstGenerationPages = false,
        .userFetchFailureText = QStringLiteral("教师信息获取失败"),
        .conversationFailureText = kConversationFailureText,
        .membersFailureShowsServerMessage = true,
        .tintsGroupIcon = false,
        .stripsPushTitle = false,
        .opensCourseSetLinks = false,
    };
    return generation;
}
