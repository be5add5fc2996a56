/*
 * Free functions build canned JSON replies, and the fixture points the site's host at the test
 * server that gives them. A test pushes a page, waits for its requests or for the replies to
 * settle, then reads the rows the table shows. Set-up empties the shared cache and the request log
 * before each test, so rows and request counts come from that test alone.
 */
#pragma once

// Set-up of the contacts family's tests: the chat screens' set-up, the
// school's site host, and replies for friends, rooms and service accounts.

#include "Controllers/Chat/TLContactCell.h"
#include "Controllers/Chat/TLContactViewController.h"
#include "Controllers/Chat/TLServicesViewController.h"
#include "Helpers/TLDataCache.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "tests/Controllers/Chat/chat_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace contactstest {

using tltest::str;

// Anything that is neither array nor object comes out as {}, because toObject() then gives an
// empty object.
inline std::string jsonText(const QJsonValue& value) {
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return doc.toJson(QJsonDocument::Compact).toStdString();
}

// A friends reply with the nicknames given (ids from 100), and the total.
inline std::string friendsReply(const QStringList& nicknames, const QJsonValue& total = QJsonValue::Undefined) {
    QJsonArray data;
    for (int i = 0; i < nicknames.size(); ++i)
        data.append(QJsonObject{{"id", QString::number(100 + i)}, {"nickname", nicknames[i]}, {"mediumAvatar", ""}});
    QJsonObject reply{{"data", data}};
    // An undefined total leaves the key out of the reply; a null one would still be written, as
    // null.
    if (!total.isUndefined())
        reply.insert("total", total);
    return jsonText(reply);
}

// A rooms reply: titles with their types.
inline std::string roomsReply(const QList<std::pair<QString, QString>>& rooms) {
    QJsonArray resources;
    // Raised only in convNo, and a braced list is evaluated left to right, so both fields agree:
    // the first room is 1 and conv1, the second 2 and conv2.
    int id = 1;
    for (const auto& [title, type] : rooms)
        resources.append(QJsonObject{{"id", QString::number(id)},
                                     {"convNo", QStringLiteral("conv%1").arg(id++)},
                                     {"type", type},
                                     {"title", title},
                                     {"picture", ""}});
    return jsonText(QJsonObject{{"resources", resources}, {"total", int(rooms.size())}});
}

class ContactsTest : public chattest::ChatTest {
protected:
    void SetUp() override {
        chattest::ChatTest::SetUp();
        auto site = std::make_shared<TLSiteData>();
        site->host = server_.urlString();
        TLConfig::sharedConfig()->setSiteData(site);
        TLDataCache::sharedCache()->removeAllCachedDataWithBlock();
        // Last, so that requests made during set-up do not count in waitForRequests.
        server_.clearRequests();
    }

    // Counts from the last clearing of the log; more requests than asked for also pass, and false
    // means the time ran out.
    bool waitForRequests(const char* method, const char* path, size_t count = 1) {
        return tltest::waitUntil([&] { return server_.requestsTo(method, path).size() >= count; }, 10000);
    }
    // Until every reply arrived and went through the main thread.
    void settleReplies() {
        tltest::waitUntil([&] { return server_.heldCount() == 0 && os::backgroundBlocksInFlight() == 0; }, 10000);
        toolstest::drainEvents();
        tltest::settle();
    }
    template <class Page>
    Page* push(Page* page) {
        navigation_->pushViewController(page, false);
        toolstest::drainEvents();
        return page;
    }
    static QStringList rowTexts(os::TableView* table, int section) {
        QStringList texts;
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            // Scrolled to first, as a cell may exist only for a row on screen. A row without one
            // adds a question mark, which keeps one entry per row.
            table->scrollToRowAtIndexPath(os::IndexPath::forRow(row, section), os::TableViewScrollPosition::None, false);
            auto* cell = qobject_cast<TLContactCell*>(table->cellForRowAtIndexPath(os::IndexPath::forRow(row, section)));
            texts.append(cell ? cell->name()->text() : QStringLiteral("?"));
        }
        return texts;
    }
    QStringList events() const { return statistics_.eventNames(); }
};

}  // namespace contactstest
