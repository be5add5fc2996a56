/*
 * Stacks the contact cell's forms in one column so that a single gallery entry shows them
 * together. The entry passes a list of small functions, each of which puts one kind of data into a
 * fresh cell, and contactRows sizes the canvas, places the cells and returns it. Registration
 * happens as the namespace-scope constant is initialised.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Chat/TLContactCell.h"
#include "Models/TLSchoolAppData.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLConversation.h"

namespace {

// The contact cell's forms, one 56-point row each.
gallery::Built contactRows(const std::vector<std::function<void(TLContactCell*)>>& fills) {
    // The height follows the list: the eight fills below give 8 * 56 = 448 points.
    os::View* canvas = gallery::canvas(375, 56 * double(fills.size()));
    double y = 0;
    for (const auto& fill : fills) {
        auto* cell = new TLContactCell;
        // The data goes in before the frame and the layout pass, so layoutIfNeeded works on the
        // finished content.
        fill(cell);
        cell->setFrame(os::Rect(0, y, 375, 56));
        canvas->addSubview(cell);
        cell->layoutIfNeeded();
        y += 56;
    }
    return gallery::of(canvas);
}

std::shared_ptr<TLUserData> contactUser(const QString& nickname, bool teacher) {
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("5");
    user->nickname = nickname;
    // Without the flag, roles keeps the model's default.
    if (teacher)
        user->roles = {QStringLiteral("ROLE_TEACHER")};
    return user;
}

std::shared_ptr<TLChatRoomData> contactRoom(const QString& title, const QString& type) {
    auto room = std::make_shared<TLChatRoomData>();
    room->title = title;
    room->type = type;
    return room;
}

const bool contactCellForms = gallery::add(QStringLiteral("chat/contact-cell-forms"), [] {
    // List order is order on the canvas, top to bottom: the third fill lands at y = 112.
    return contactRows({
        [](TLContactCell* c) { c->setUserData(contactUser(QStringLiteral("林老师"), true)); },
        [](TLContactCell* c) { c->setUserData(contactUser(QStringLiteral("Ada O'Neil"), false)); },
        [](TLContactCell* c) { c->setChatRoomData(contactRoom(QStringLiteral("摄影入门 · 基础班"), QStringLiteral("course"))); },
        [](TLContactCell* c) { c->setChatRoomData(contactRoom(QStringLiteral("摄影全能班"), QStringLiteral("classroom"))); },
        [](TLContactCell* c) {
            auto app = std::make_shared<TLSchoolAppData>();
            app->code = QStringLiteral("global");
            c->setSchoolAppData(app);
        },
        [](TLContactCell* c) {
            auto conversation = std::make_shared<TLConversation>();
            conversation->targetName = QStringLiteral("陈晨");
            c->setTrendNewData(conversation);
        },
        [](TLContactCell* c) {
            // The last two forms take an image and a title directly, with no model object behind
            // them.
            c->typeCellWithImage(os::Image::named(QStringLiteral("GroupChatsIcon")), QStringLiteral("讨论组"));
        },
        [](TLContactCell* c) {
            c->typeCellWithImage(os::Image::named(QStringLiteral("ServiceAppIcon")), QStringLiteral("服务号"));
        },
    });
});

}  // namespace
