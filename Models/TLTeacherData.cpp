/*
 * Defines how two kinds of teacher record are read into the fields inherited from the user. Both
 * start from the user's schema, drop its keys and map a smaller set from a flat object; they
 * differ in where the avatars are found.
 */
#include "Models/TLTeacherData.h"

// The order counts: the inherited keys expect a "user" wrapper, so they are cleared before the
// flat ones are added. With {"id": "7", "avatar": {"small": "a.png"}}, userIdentifier becomes "7"
// and smallAvatar "a.png".
TLModelSchema TLTeacherData::buildModelSchema() {
    using S = TLUserData;
    return TLSchemaBuilder<TLTeacherData>(QStringLiteral("TLTeacherData"))
        .inherit(TLUserData::modelSchema())
        .clearKeyMap()
        .field<&S::follower>(QStringLiteral("follower"))
        .field<&S::following>(QStringLiteral("following"))
        .field<&S::userIdentifier>(QStringLiteral("userIdentifier"), QStringLiteral("id"))
        .field<&S::nickname>(QStringLiteral("nickname"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::roles>(QStringLiteral("roles"))
        .field<&S::smallAvatar>(QStringLiteral("smallAvatar"), QStringLiteral("avatar.small"))
        .field<&S::mediumAvatar>(QStringLiteral("mediumAvatar"), QStringLiteral("avatar.medium"))
        .field<&S::largeAvatar>(QStringLiteral("largeAvatar"), QStringLiteral("avatar.large"))
        .field<&S::about>(QStringLiteral("about"))
        .build();
}

// Here "avatar" is a plain value with a field of its own, and the three sizes are separate
// top-level keys beside it.
TLModelSchema V9TLTeacherData::buildModelSchema() {
    using S = TLUserData;
    return TLSchemaBuilder<V9TLTeacherData>(QStringLiteral("V9TLTeacherData"))
        .inherit(TLUserData::modelSchema())
        .clearKeyMap()
        .field<&S::avatar>(QStringLiteral("avatar"))
        .field<&S::follower>(QStringLiteral("follower"))
        .field<&S::following>(QStringLiteral("following"))
        .field<&S::userIdentifier>(QStringLiteral("userIdentifier"), QStringLiteral("id"))
        .field<&S::nickname>(QStringLiteral("nickname"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::roles>(QStringLiteral("roles"))
        .field<&S::smallAvatar>(QStringLiteral("smallAvatar"))
        .field<&S::mediumAvatar>(QStringLiteral("mediumAvatar"))
        .field<&S::largeAvatar>(QStringLiteral("largeAvatar"))
        .field<&S::about>(QStringLiteral("about"))
        .build();
}
