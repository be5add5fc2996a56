#pragma once

#include <QString>

// A contact of the IM side: a friend (type "user"), a classroom group
// ("chatroom") or a course group ("course"); identified by uid and type.
class TLContact {
public:
    QString uid;
    QString nickName;
    QString type;
    QString convNo;
    QString avatar;
    QString about;
};
