/*
 * Serves a fixed set of news categories and articles, built in code from the tables below rather
 * than from fixture files. install() binds two GET routes to one shared service. categories()
 * turns the whole category table into JSON, while articles() makes the list of one category
 * through article() and cuts the requested page from it. Nothing is stored between requests; the
 * server is only asked for its base address, at the time of each article request.
 */
#include "demo/ArticleService.h"

#include "demo/RecordedRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace demo {

namespace {

struct Category {
    int id;
    const char* code;
    const char* name;
    // A QJsonValue, so that a row can hold its depth as a number or as text and the reply passes
    // on whichever it has.
    QJsonValue depth;
    int parentId;
};

// A parentId of 0 marks a top-level row. The last row hangs under category 1, so its parentId must
// stay equal to that row's id.
const Category kCategories[] = {
    {1, "campus", "校园动态", 1, 0},
    {2, "guide", "学习指南", QStringLiteral("1"), 0},
    {3, "activity", "活动预告", 1, 0},
    {4, "exam", "考试安排", 1, 0},
    {5, "enrol", "招生简章", QStringLiteral("1"), 0},
    {6, "campus-photo", "校园风光", 2, 1},
};

// articles() indexes this table up to kCampusArticles and the next one up to kGuideArticles, so
// each constant must not exceed the number of titles, now 7 and 2.
const char* const kCampusTitles[] = {
    "新学期选课开放，热门课程名额有限", "摄影社作品展本周五开幕", "图书馆延长自习室开放时间",
    "校园开放日活动回顾",             "优秀学员经验分享会报名中", "直播课堂全新改版上线",
    "期末复习资料已上传课程页",
};
const char* const kGuideTitles[] = {"三步学会使用离线缓存", "如何在手机上参加直播课"};

// Derives the varying fields from the id, so the same id gives the same article each time. Id 101
// gets poster_2.jpg (101 % 4 + 1), 201 hits and promoted 1.
QJsonObject article(int id, int categoryId, const QString& title, const QString& base) {
    const QString poster = QStringLiteral("%1/files/catalog/poster_%2.jpg").arg(base).arg(id % 4 + 1);
    // Each higher id is one hour older, which makes ascending ids run newest first: 101 gives
    // 1700000000 - 363600 = 1699636400.
    const qint64 published = 1700000000 - qint64(id) * 3600;
    return {{QStringLiteral("id"), id},
            {QStringLiteral("categoryId"), categoryId},
            {QStringLiteral("title"), title},
            {QStringLiteral("body"), QStringLiteral("<p>%1</p>").arg(title)},
            {QStringLiteral("thumb"), poster},
            {QStringLiteral("originalThumb"), poster},
            {QStringLiteral("picture"), poster},
            {QStringLiteral("source"), QStringLiteral("网校")},
            {QStringLiteral("sourceUrl"), QString()},
            {QStringLiteral("status"), QStringLiteral("published")},
            {QStringLiteral("featured"), 0},
            {QStringLiteral("promoted"), id % 2},
            {QStringLiteral("sticky"), 0},
            {QStringLiteral("hits"), 100 + id},
            {QStringLiteral("postNum"), 0},
            {QStringLiteral("upsNum"), id % 5},
            {QStringLiteral("userId"), 1},
            {QStringLiteral("publishedTime"), published},
            {QStringLiteral("createdTime"), published},
            {QStringLiteral("updatedTime"), published}};
}

std::string compact(const QJsonDocument& document) { return document.toJson(QJsonDocument::Compact).toStdString(); }

}  // namespace

std::shared_ptr<ArticleService> ArticleService::install(SchoolServer& server) {
    // Both handlers capture the shared_ptr by value and so keep the service alive. It refers to
    // the server without owning it.
    auto service = std::make_shared<ArticleService>(server);
    server.setHandler("GET", "/api/article_categories", [service](const RecordedRequest&) { return service->categories(); });
    server.setHandler("GET", "/api/articles", [service](const RecordedRequest& r) { return service->articles(r); });
    return service;
}

Reply ArticleService::categories() const {
    QJsonArray list;
    for (const Category& c : kCategories)
        list.append(QJsonObject{{QStringLiteral("id"), c.id},
                                {QStringLiteral("code"), QString::fromUtf8(c.code)},
                                {QStringLiteral("name"), QString::fromUtf8(c.name)},
                                {QStringLiteral("depth"), c.depth},
                                {QStringLiteral("parentId"), c.parentId},
                                {QStringLiteral("weight"), c.id},
                                {QStringLiteral("publishArticle"), 1},
                                {QStringLiteral("published"), 1},
                                {QStringLiteral("seoTitle"), QString::fromUtf8(c.name)},
                                {QStringLiteral("seoKeyword"), QString()},
                                {QStringLiteral("seoDesc"), QString()},
                                {QStringLiteral("createdTime"), 1690000000 + c.id}});
    // The array itself is the top level of the reply, with no "resources" wrapper as in
    // articles().
    return Reply::json(200, compact(QJsonDocument(list)));
}

Reply ArticleService::articles(const RecordedRequest& request) const {
    std::string base = server_.baseUrl();
    // Drops the final slash, since article() puts "/files" right after the address. This relies on
    // baseUrl() ending in one.
    base.pop_back();
    const QString address = QString::fromStdString(base);
    QJsonArray all;
    // The fallback -1 matches neither category below, so a request without a category gets an
    // empty page and a total of 0.
    const int category = request.queryCount("categoryId", -1);
    if (category == kCampusCategory) {
        for (int i = 0; i < kCampusArticles; ++i)
            all.append(article(101 + i, category, QString::fromUtf8(kCampusTitles[i]), address));
    } else if (category == kGuideCategory) {
        for (int i = 0; i < kGuideArticles; ++i)
            all.append(article(201 + i, category, QString::fromUtf8(kGuideTitles[i]), address));
    }
    const int start = request.queryCount("start", 0);
    const int limit = request.queryCount("limit", 10);
    QJsonArray page;
    // The full list is built before the cut, so "total" counts the category, not the page. With
    // start 5 and limit 10, category 1 gives ids 106 and 107 and total 7; a start of 7 gives an
    // empty page and still total 7.
    for (int i = start; i < all.size() && i < start + limit; ++i)
        page.append(all.at(i));
    return Reply::json(200, compact(QJsonDocument(QJsonObject{{QStringLiteral("resources"), page},
                                                              {QStringLiteral("total"), all.size()}})));
}

}  // namespace demo
