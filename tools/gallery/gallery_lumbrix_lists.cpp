/*
 * Draws the chat, notice and group lists and the recorded chat cells with sample data. The chat
 * and notice lists are filled by posting to the default notification centre, the group list by
 * direct calls on its controller, and the recorded cells by setting each cell's fields.
 * Controllers are loaded before they get data, and each entry registers itself through
 * gallery::add.
 */
#include "tools/gallery/Gallery.h"

#include "LumbrixClassroom/ChatTableViewController.h"
#include "LumbrixClassroom/GroupChatTableViewController.h"
#include "LumbrixClassroom/GroupTableViewController.h"
#include "LumbrixClassroom/LBChatTableViewCell.h"
#include "LumbrixClassroom/LumbrixEmoji.h"
#include "LumbrixClassroom/NoticeTableViewController.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TableView.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Text that does not parse, or is not a JSON object, gives an empty map and no error, so a typo in
// a sample shows only in the picture.
QVariantMap lumbrixListsMap(const char* json) {
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

void lumbrixListsPost(const char* name, const QVariantMap& info) {
    os::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), {}, info);
}

const bool lumbrixListsChat = gallery::add(QStringLiteral("lumbrix-lists/chat-list"), [] {
    auto* list = new ChatTableViewController;
    list->setBtnBlock([](bool, const QString&) {});
    // A post reaches only the observers registered by then, so the list is created and loaded
    // before the first one.
    list->loadViewIfNeeded();
    const char* chats[] = {
        R"({"msg":"大家好，今天讲第三章","nickname":"王老师","role":"spadmin","time":"1700000000"})",
        R"({"msg":"板书已上传[good]","nickname":"李助教","role":"admin","time":"1700000060"})",
        R"({"msg":"老师，第二题再讲一遍吧[aha]","nickname":"小明","role":"user","time":"1700000120","private":"1"})",
    };
    // Chat and flower payloads are wrapped under "mess"; the notices further down are posted flat,
    // with their kind as a key at the top level.
    for (const char* chat : chats)
        lumbrixListsPost("chat", {{QStringLiteral("mess"), lumbrixListsMap(chat)}});
    lumbrixListsPost("flower", {{QStringLiteral("mess"), lumbrixListsMap(R"({"amount":3,"nickname":"小红","time":"09:42"})")}});
    const char* notices[] = {
        R"({"vote:new":"王老师发起了投票：今天的例题听懂了吗？","nickname":"王老师","vid":"12"})",
        R"({"vote:pub":"王老师公布了投票结果","nickname":"王老师","vid":"12","isShow":"1"})",
        R"({"lottery:stop":"李助教抽奖：小明 中奖","launch_nickname":"李助教","nickname":"小明"})",
        R"({"broadcast":"系统广播：第二节课十分钟后开始","mess":"第二节课"})",
        R"({"chat:disable":"小红 已被禁言","nickname":"小红"})",
        R"({"member:kick":"小刚 被请出了教室","nickname":"小刚"})",
    };
    for (const char* notice : notices)
        lumbrixListsPost("broadcastInfo", lumbrixListsMap(notice));
    // Puts the list back at its top, whatever offset the added rows left.
    list->tableView()->setContentOffset({0, 0});
    return gallery::ofController(list);
});

const bool lumbrixListsNotice = gallery::add(QStringLiteral("lumbrix-lists/notice-list"), [] {
    auto* list = new NoticeTableViewController;
    list->loadViewIfNeeded();
    // In the raw literal \n stays as two characters, and the JSON parser turns it into a line
    // break, so the content has three lines.
    lumbrixListsPost("notice", {{QStringLiteral("mess"),
                                 lumbrixListsMap(R"({"time":"2026-12-19 09:30","content":"本周五晚七点加课。\n请提前预习第四章，带好练习册。\n课后答疑在群里进行。"})")}});
    return gallery::ofController(list);
});

// The owner is also the first member, under the same id, and the second member has the fixed id 1.
// An owner of 1 would therefore give two members with one id.
QJsonObject lumbrixListsGroup(const char* id, int owner, const char* nickname) {
    return QJsonObject{{"groupid", id},
                       {"ownerid", owner},
                       {"members", QJsonArray{QJsonObject{{"xid", owner}, {"nickname", nickname}, {"avatar", ""}},
                                              QJsonObject{{"xid", 1}, {"nickname", "我"}}}}};
}

QJsonObject lumbrixListsGroupMessage(const char* id, const char* text, const char* nickname, const char* role) {
    return QJsonObject{{"groupid", id}, {"msg", text}, {"nickname", nickname}, {"role", role}, {"time", "1700000000"}};
}

// Groups are added before the messages, which name their group only by id. Group g1 gets one
// message, g2 gets two and g3 none, so the list shows rows with and without a latest message. The
// caller has to pass the controller on, inside a navigation controller in both uses.
GroupTableViewController* lumbrixListsGroups() {
    auto* groups = new GroupTableViewController;
    groups->loadViewIfNeeded();
    groups->addObj(lumbrixListsGroup("g1", 7, "王老师"));
    groups->addObj(lumbrixListsGroup("g2", 8, "李助教"));
    groups->addObj(lumbrixListsGroup("g3", 9, "小组长"));
    groups->addMessage(lumbrixListsGroupMessage("g1", "作业今晚交", "王老师", "spadmin"));
    groups->addMessage(lumbrixListsGroupMessage("g2", "答疑时间改到八点[good]", "李助教", "admin"));
    groups->addMessage(lumbrixListsGroupMessage("g2", "收到", "小明", "user"));
    return groups;
}

const bool lumbrixListsGroupList = gallery::add(QStringLiteral("lumbrix-lists/group-list"), [] {
    GroupTableViewController* groups = lumbrixListsGroups();
    // Group 2's chat was read: only group 1 keeps its dot.
    groups->messageMark[1] = 0;
    // The mark was written straight into the field, so the table is reloaded to build its rows
    // from the new value.
    groups->tableView()->reloadData();
    return gallery::ofController(new os::NavigationController(groups));
});

const bool lumbrixListsGroupChat = gallery::add(QStringLiteral("lumbrix-lists/group-chat-open"), [] {
    GroupTableViewController* groups = lumbrixListsGroups();
    // Made before the row is chosen, so the group list already sits in a navigation stack when its
    // selection handler runs.
    auto* navigation = new os::NavigationController(groups);
    // Calls the handler directly in place of a tap; row 1 of section 0 is g2, the group with two
    // messages.
    groups->didSelectRowAtIndexPath(groups->tableView(), os::IndexPath::forRow(1, 0));
    return gallery::ofController(navigation);
});

const bool lumbrixListsRecordedChat = gallery::add(QStringLiteral("lumbrix-lists/recorded-chat-cells"), [] {
    const char* records[] = {
        R"({"message":"今天讲第三章","nickname":"王老师","role":"spadmin","starttime":"65"})",
        R"({"message":"板书已上传[gz]","nickname":"李助教","role":"admin","starttime":"130"})",
        R"({"message":"听懂了[fl][fl]","nickname":"小明","role":"user","starttime":"3725"})",
        R"({"message":"老师讲得真清楚，第二题的思路我明白了","nickname":"小红","role":"guest","starttime":"3800"})",
    };
    const double width = 375;
    const double height = 60;
    // Four records at 60 each make a canvas 240 high; another record makes it grow by itself.
    auto* root = gallery::canvas(width, height * std::size(records));
    for (int i = 0; i < int(std::size(records)); ++i) {
        auto* cell = new LBChatTableViewCell;
        cell->setFrame(os::Rect(0, i * height, width, height));
        cell->expressionDict = LumbrixEmoji::expressionDict();
        // Numbers count from 1. Of the fields set before the model, this is the only one that
        // differs between the cells.
        cell->number = i + 1;
        cell->selectedArray = {0, 0, 0, 1, 0};  // the play position's row is grey
        // Comes last, after the emoticon table, number and selection are in place.
        cell->setModel(QJsonDocument::fromJson(records[i]).object());
        root->addSubview(cell);
    }
    return gallery::of(root);
});

}  // namespace
