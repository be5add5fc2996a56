/*
 * Serves a small discussion forum from memory: threads of a course and a classroom, their replies,
 * notifications, follow relations and statuses. install() fills one State from JSON fixtures and
 * generated threads, then registers routes whose handlers share it, so what is posted through one
 * route shows up in the others. Handlers that need a user look up the token before they take the
 * State's mutex, and successful answers go through jsonReply(), which puts the server's address
 * into stored links. Threads are stored once, by id; the lists hold only ids, so each listed id
 * needs its thread.
 */
#include "demo/ThreadService.h"

#include "demo/JsonText.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace demo {

namespace {

// This text is compared with the "threadType" of a posted form and also stored as a thread's
// "targetType", so both sides must keep the same spelling.
const QString kThreadCourseKind = QStringLiteral("course");
const QString kThreadClassroomKind = QStringLiteral("classroom");
const QString kDemoThreadCourseId = QStringLiteral("1");
const QString kDemoThreadClassroomId = QStringLiteral("1");
const QString kDemoThreadCourseTitle = QStringLiteral("摄影入门 · 基础班");
const QString kDemoThreadClassroomTitle = QStringLiteral("摄影全能班");
// Counts the fixture's thread too: 3 means that one plus two generated copies.
constexpr int kDemoClassroomThreadCount = 3;

// Records keep "{{base}}" until they are sent: the port is known only then.
const QString kThreadBaseMarker = QStringLiteral("{{base}}");

// A file that cannot be opened gives a null value and one that does not parse gives an empty
// object. Callers that apply toObject() see an empty object in both cases, so a missing fixture
// raises no error here.
QJsonValue readThreadFixture(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Ids may be numbers or strings in the JSON; both become the same text, so 7 and "7" compare equal
// and can serve as map keys. Null, missing and boolean values give an empty text.
QString valueText(const QJsonValue& value) {
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

// The first item of that name wins. A missing item and an empty one both give an empty text;
// requestHas() tells them apart.
QString requestItem(const NameValueList& items, const char* name) {
    for (const auto& [key, value] : items) {
        if (key == name)
            return QString::fromStdString(value);
    }
    return {};
}

bool requestHas(const NameValueList& items, const char* name) {
    for (const auto& entry : items) {
        if (entry.first == name)
            return true;
    }
    return false;
}

// Missing, non-numeric and negative values all give the fallback, so the paging loops never start
// below index 0. With a fallback of 20, "abc" and "-5" give 20, while "0" stays 0.
int queryNumber(const NameValueList& query, const char* name, int fallback) {
    bool ok = false;
    const int value = requestItem(query, name).toInt(&ok);
    return ok && value >= 0 ? value : fallback;
}


std::string threadRoute(const QString& form, const QString& id) { return form.arg(id).toStdString(); }

// The offset in the text is honoured: "2024-02-27T09:00:00+08:00" is 01:00 UTC and gives
// 1708995600. A text that is not an ISO date gives 0.
qint64 isoSeconds(const QString& time) {
    const QDateTime date = QDateTime::fromString(time, Qt::ISODate);
    return date.isValid() ? date.toSecsSinceEpoch() : 0;
}

// Written at UTC+8, the offset the generated threads use, whatever the time zone of the machine.
QString postedTimeText() { return QDateTime::currentDateTimeUtc().toOffsetFromUtc(8 * 3600).toString(Qt::ISODate); }

}  // namespace

// The handlers capture this state by shared pointer, so it lives on while a route still refers to
// it. The server and the accounts are held only by reference and must outlive the handling of
// requests.
struct ThreadService::State {
    State(SchoolServer& server, Accounts& accounts) : server(server), accounts(accounts) {}

    SchoolServer& server;
    Accounts& accounts;

    // Guards the containers and nextId below once the routes are installed. It is not recursive,
    // so a method that holds it must not call another one that locks.
    mutable std::mutex mutex;
    // Entries are never removed, and a std::map keeps its elements in place, so a reference to one
    // stays valid while others are added.
    std::map<QString, QJsonObject> threads;
    // Thread ids by list, newest posted first.
    std::map<QString, QStringList> courseLists;
    std::map<QString, QStringList> classroomLists;
    // Replies by thread id, in the order they were posted. myPosts() looks each key up with
    // threads.at(), which throws for an unknown id, so the seeded posts must belong to seeded
    // threads.
    std::map<QString, QJsonArray> posts;
    QJsonArray notifications;
    // Relation by user id, as one word such as "follower", "following" or "friend".
    std::map<QString, QString> friendship;
    QJsonArray statuses;
    // One counter numbers both threads and replies, so a new thread and a new reply never get the
    // same id.
    int nextId = 1000;

    Reply jsonReply(const QJsonValue& value) const;
    void seed(const std::string& folder);
    QJsonObject userObject(const Account& account) const;
    QJsonObject generatedThread(int index) const;
    // Answers the thread's own page and its replies from now on.
    void route(const QString& id, const QString& kind, const QString& ownerId, const std::shared_ptr<State>& self);

    std::optional<Account> account(const RecordedRequest& request) const;
    Reply list(const RecordedRequest& request, const std::map<QString, QStringList>& lists, const QString& owner) const;
    Reply thread(const QString& id) const;
    Reply threadPosts(const QString& id) const;
    Reply postThread(const RecordedRequest& request, const std::shared_ptr<State>& self);
    Reply postReply(const RecordedRequest& request);
    Reply myThreads(const RecordedRequest& request) const;
    Reply myPosts(const RecordedRequest& request) const;
    Reply notices(const RecordedRequest& request) const;
    Reply relation(const RecordedRequest& request) const;
    Reply follow(const QString& userId, const RecordedRequest& request);
    Reply courseStatuses() const;
    Reply classroomStatuses() const;
    QJsonObject myEntry(const QJsonObject& thread) const;
};

// Uses none of the guarded containers, so it can be called with or without the mutex held. A value
// that is neither array nor object is sent as an empty object.
Reply ThreadService::State::jsonReply(const QJsonValue& value) const {
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    std::string base = server.baseUrl();
    // The stored links continue with "/files/..." after the marker, so a base ending in '/' would
    // produce a double slash.
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    QString body = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    // Replacing the marker in the finished text reaches links at any depth of the JSON; braces are
    // not escaped in JSON strings, so the marker is still intact here.
    body.replace(kThreadBaseMarker, QString::fromStdString(base));
    return Reply::json(200, body.toStdString());
}

QJsonObject ThreadService::State::userObject(const Account& account) const {
    const QString id = QString::fromStdString(account.id);
    // For user 3 the large picture becomes "{{base}}/files/user/3_large.jpg". Passing both texts
    // to one arg() call fills the two places in a single pass, so a '%' in the id is not taken for
    // a placeholder.
    const QString files = kThreadBaseMarker + QStringLiteral("/files/user/%1_%2.jpg");
    return {{"id", id},
            {"nickname", QString::fromStdString(account.nickname)},
            {"avatar", files.arg(id, QStringLiteral("large"))},
            {"mediumAvatar", files.arg(id, QStringLiteral("medium"))}};
}

// Builds a thread from its index alone, so each start of the server gives the same data. Index 3,
// for example, gives id "103", the student as its user, type "discussion" and the day 2024-02-25.
QJsonObject ThreadService::State::generatedThread(int index) const {
    // Every third thread is the demo student's; the others the teacher's.
    const bool student = index % 3 == 0;
    const QString userId = student ? QStringLiteral("3") : QStringLiteral("1");
    const QString files = kThreadBaseMarker + QStringLiteral("/files/user/%1_%2.jpg");
    // A higher index gives an earlier day: 1 gives the 27th and 27 gives the 1st, padded to "01".
    // That keeps a list built in index order newest first; at 28 the day wraps round to the 28th.
    const QString day = QStringLiteral("2024-02-%1T09:00:00+08:00").arg(28 - index % 28, 2, 10, QLatin1Char('0'));
    return {{"id", QString::number(100 + index)},
            {"courseId", kDemoThreadCourseId},
            {"targetType", kThreadCourseKind},
            {"type", index % 2 ? QStringLiteral("discussion") : QStringLiteral("question")},
            {"title", QStringLiteral("练习题讨论 %1").arg(index)},
            {"content", QStringLiteral("<p>第 %1 个问题的内容。</p>").arg(index)},
            {"postNum", "0"},
            {"createdTime", day},
            {"latestPostTime", day},
            {"userId", userId},
            {"course", QJsonObject{{"id", kDemoThreadCourseId}, {"title", kDemoThreadCourseTitle}}},
            {"user", QJsonObject{{"id", userId},
                                 {"nickname", student ? QStringLiteral("张小北") : QStringLiteral("李明")},
                                 {"avatar", files.arg(userId, QStringLiteral("large"))},
                                 {"mediumAvatar", files.arg(userId, QStringLiteral("medium"))}}}};
}

// Takes no lock, so it has to run before the first handler is registered.
void ThreadService::State::seed(const std::string& folder) {
    const QJsonObject courseThread = readThreadFixture(folder + "/course_1_thread_7.json").toObject();
    const QJsonObject classroomThread = readThreadFixture(folder + "/classroom_thread_9.json").toObject();
    const QJsonObject school = readThreadFixture(folder + "/school.json").toObject();

    // The fixture's thread comes first and the generated ones follow by index. The loop starts at
    // 1 because the fixture counts as thread 0.
    QStringList course{valueText(courseThread.value("id"))};
    threads[course.first()] = courseThread;
    for (int i = 1; i < kCourseThreadCount; ++i) {
        const QJsonObject generated = generatedThread(i);
        course.append(valueText(generated.value("id")));
        // Course and classroom threads share this map. Generated course ids start at 101 and
        // generated classroom ids at 201, so a course index of 101 would already collide with a
        // classroom thread.
        threads[course.last()] = generated;
    }
    courseLists[kDemoThreadCourseId] = course;

    QStringList classroom{valueText(classroomThread.value("id"))};
    threads[classroom.first()] = classroomThread;
    for (int i = 1; i < kDemoClassroomThreadCount; ++i) {
        // The copies differ from the fixture only in id, title and reply count; their user, times
        // and content are the fixture's. They get the ids "201" and "202".
        QJsonObject generated = classroomThread;
        generated["id"] = QString::number(200 + i);
        generated["title"] = QStringLiteral("班级话题 %1").arg(i);
        generated["postNum"] = "0";
        classroom.append(valueText(generated.value("id")));
        threads[classroom.last()] = generated;
    }
    classroomLists[kDemoThreadClassroomId] = classroom;

    // Here the "posts" of school.json are an object keyed by thread id, each value being the array
    // of that thread's replies.
    const QJsonObject seededPosts = school.value("posts").toObject();
    for (auto it = seededPosts.begin(); it != seededPosts.end(); ++it)
        posts[it.key()] = it.value().toArray();
    notifications = school.value("notifications").toArray();
    const QJsonObject relations = school.value("friendship").toObject();
    for (auto it = relations.begin(); it != relations.end(); ++it)
        friendship[it.key()] = it.value().toString();
    statuses = school.value("statuses").toArray();
}

// A course thread's page names the course in its path, while a classroom thread's page has only
// the thread id. Any kind other than the course's takes the classroom form. `self` is handed in
// because the handlers need a shared pointer to this state, which `this` alone cannot give them.
void ThreadService::State::route(const QString& id, const QString& kind, const QString& ownerId,
                                 const std::shared_ptr<State>& self) {
    const std::string page = kind == kThreadCourseKind
                                 ? QStringLiteral("/api/courses/%1/threads/%2").arg(ownerId, id).toStdString()
                                 : threadRoute(QStringLiteral("/api/classroom/thread/%1"), id);
    server.setHandler("GET", page, [self, id](const RecordedRequest&) { return self->thread(id); });
    server.setHandler("GET", threadRoute(QStringLiteral("/api/thread/%1/posts"), id),
                      [self, id](const RecordedRequest&) { return self->threadPosts(id); });
}

// "X-Auth-Token" takes precedence; "Auth-Token" is read only when the first is missing or empty.
// The result is empty both without a token and when findByToken() finds no account, and callers
// answer either case with 401.
std::optional<Account> ThreadService::State::account(const RecordedRequest& request) const {
    std::string token = request.header("X-Auth-Token");
    if (token.empty())
        token = request.header("Auth-Token");
    if (token.empty())
        return std::nullopt;
    return accounts.findByToken(token);
}

// `lists` refers to one of this state's own maps, so it may be read only after the lock is taken.
Reply ThreadService::State::list(const RecordedRequest& request, const std::map<QString, QStringList>& lists,
                                 const QString& owner) const {
    const int start = queryNumber(request.query, "start", 0);
    const int limit = queryNumber(request.query, "limit", 20);
    std::lock_guard lock(mutex);
    const auto found = lists.find(owner);
    if (found == lists.end())
        return Reply::error(kErrorNotFound, "没有找到", 404);
    QJsonArray resources;
    // With 25 threads, start=20 and limit=20 give the items 20 to 24. A start past the end gives
    // an empty page rather than an error, and "total" still counts the whole list, as text.
    for (int i = start; i < found->second.size() && i < start + limit; ++i)
        resources.append(threads.at(found->second.at(i)));
    return jsonReply(QJsonObject{{"resources", resources}, {"total", QString::number(found->second.size())}});
}

Reply ThreadService::State::thread(const QString& id) const {
    std::lock_guard lock(mutex);
    const auto found = threads.find(id);
    if (found == threads.end())
        return Reply::error(kErrorNotFound, "话题不存在", 404);
    return jsonReply(found->second);
}

Reply ThreadService::State::threadPosts(const QString& id) const {
    std::lock_guard lock(mutex);
    // Existence is decided by the thread, not by its replies: a thread nobody has answered has no
    // entry in posts and gets an empty list instead of a 404.
    if (!threads.count(id))
        return Reply::error(kErrorNotFound, "话题不存在", 404);
    const auto found = posts.find(id);
    return jsonReply(QJsonObject{{"resources", found == posts.end() ? QJsonArray() : found->second}});
}

// Checks the user and the form before locking, stores the thread under the lock, and registers its
// routes afterwards. The reply carries only the new id, with which the client can then ask for the
// page.
Reply ThreadService::State::postThread(const RecordedRequest& request, const std::shared_ptr<State>& self) {
    const std::optional<Account> user = account(request);
    if (!user)
        return Reply::error(kErrorNotLoggedIn, "登录已过期，请重新登录", 401);
    const QString title = requestItem(request.form, "title");
    const QString threadType = requestItem(request.form, "threadType");
    const QString type = requestItem(request.form, "type");
    if (title.isEmpty())
        return Reply::error(kErrorBadField, "标题不能为空", 400);
    if (type != QLatin1String("question") && type != QLatin1String("discussion"))
        return Reply::error(kErrorBadField, "type", 400);
    // The two kinds are named differently: a course thread has threadType "course", a classroom
    // thread has threadType "common" together with targetType "classroom". Other combinations are
    // refused.
    const bool course = threadType == kThreadCourseKind;
    const bool classroom = threadType == QLatin1String("common") && requestItem(request.form, "targetType") == kThreadClassroomKind;
    if (!course && !classroom)
        return Reply::error(kErrorBadField, "threadType", 400);
    const QString owner = course ? requestItem(request.form, "courseId") : requestItem(request.form, "targetId");
    QString id;
    {
        std::lock_guard lock(mutex);
        std::map<QString, QStringList>& lists = course ? courseLists : classroomLists;
        // Only owners that already have a list accept threads; testing with count() keeps
        // operator[] below from creating a list for an unknown owner.
        if (!lists.count(owner))
            return Reply::error(kErrorNotFound, "没有找到", 404);
        id = QString::number(nextId++);
        const QString now = postedTimeText();
        QJsonObject thread{{"id", id},
                           {"type", type},
                           {"title", title},
                           {"content", requestItem(request.form, "content")},
                           {"postNum", "0"},
                           {"createdTime", now},
                           {"latestPostTime", now},
                           {"userId", QString::fromStdString(user->id)},
                           {"user", userObject(*user)}};
        if (course) {
            thread["courseId"] = owner;
            thread["targetType"] = kThreadCourseKind;
            // The fixed title fits because seed() makes a list for the one demo course only, so no
            // other owner gets past the check above.
            thread["course"] = QJsonObject{{"id", owner}, {"title", kDemoThreadCourseTitle}};
        } else {
            // Only a classroom's thread names its owner as "targetId".
            thread["targetType"] = kThreadClassroomKind;
            thread["targetId"] = owner;
            thread["target"] = QJsonObject{{"id", owner}, {"type", kThreadClassroomKind}, {"title", kDemoThreadClassroomTitle}};
        }
        threads[id] = thread;
        // Prepending keeps the list newest first, which list() relies on since it does not sort.
        lists[owner].prepend(id);
    }
    // The routes come after the thread is stored, so its page cannot be asked for before it
    // exists. The mutex is released by then, so it is not held during the calls into the server.
    route(id, course ? kThreadCourseKind : kThreadClassroomKind, owner, self);
    return jsonReply(QJsonObject{{"threadId", id}});
}

// The lock is held from looking up the thread to building the reply, so the new post, the count
// and the latest time change together for other requests.
Reply ThreadService::State::postReply(const RecordedRequest& request) {
    const std::optional<Account> user = account(request);
    if (!user)
        return Reply::error(kErrorNotLoggedIn, "登录已过期，请重新登录", 401);
    const QString threadId = requestItem(request.form, "threadId");
    const QString threadType = requestItem(request.form, "threadType");
    std::lock_guard lock(mutex);
    const auto found = threads.find(threadId);
    if (found == threads.end())
        return Reply::error(kErrorNotFound, "话题不存在", 404);
    QJsonObject& thread = found->second;
    const bool course = valueText(thread.value("targetType")) == kThreadCourseKind;
    // A reply must say the kind of its thread: the course's own, else "common" at the top level.
    const bool fits = course ? threadType == kThreadCourseKind && requestItem(request.form, "courseId") == valueText(thread.value("courseId"))
                             : threadType == QLatin1String("common") && requestItem(request.form, "parentId") == QLatin1String("0");
    if (!fits)
        return Reply::error(kErrorBadField, "threadType", 400);
    // A missing field and a blank one get different messages, which requestItem() alone could not
    // tell apart.
    if (!requestHas(request.form, "content"))
        return Reply::error(kErrorBadField, "content", 400);
    const QString content = requestItem(request.form, "content");
    // Trimming serves only this test; the reply is stored with its spaces as sent.
    if (content.trimmed().isEmpty())
        return Reply::error(kErrorBadField, "回复内容不能为空", 400);
    QJsonObject post{{"id", QString::number(nextId++)},
                     {"threadId", threadId},
                     {"content", content},
                     {"createdTime", postedTimeText()},
                     {"userId", QString::fromStdString(user->id)},
                     {"isElite", "0"},
                     {"type", valueText(thread.value("type"))},
                     {"user", userObject(*user)}};
    if (course)
        post["courseId"] = valueText(thread.value("courseId"));
    // operator[] creates the list on a thread's first reply.
    posts[threadId].append(post);
    // The number is taken from the stored replies rather than raised by one, so after the first
    // new reply it agrees with what threadPosts() returns, whatever the fixture said before.
    thread["postNum"] = QString::number(posts[threadId].size());
    thread["latestPostTime"] = post.value("createdTime");
    return jsonReply(post);
}

// Turns a stored thread into the shape of the "my threads" and "my posts" answers. The creation
// time changes from ISO text to Unix seconds, also written as text, and the course's picture links
// are added. The caller holds the mutex if the thread is a reference into the map.
QJsonObject ThreadService::State::myEntry(const QJsonObject& thread) const {
    const QString files = kThreadBaseMarker + QStringLiteral("/files/course/1-%1.jpg");
    QJsonObject entry{{"id", valueText(thread.value("id"))},
                      {"type", thread.value("type")},
                      {"title", thread.value("title")},
                      {"postNum", thread.value("postNum")},
                      {"content", thread.value("content")},
                      {"createdTime", QString::number(isoSeconds(valueText(thread.value("createdTime"))))},
                      {"courseId", valueText(thread.value("courseId"))}};
    // Threads posted to a classroom have no "course", so their entries carry no such object and an
    // empty "courseId".
    if (thread.contains("course"))
        entry["course"] = QJsonObject{{"title", thread.value("course").toObject().value("title")},
                                      {"smallPicture", files.arg("small")},
                                      {"middlePicture", files.arg("middle")},
                                      {"lagerPicture", files.arg("large")}};
    return entry;
}

// Collects all of the user's threads before cutting out the page, so start and limit count the
// user's own threads and not those of others. Course threads come before classroom threads, and
// the answer is a bare array without a total.
Reply ThreadService::State::myThreads(const RecordedRequest& request) const {
    const std::optional<Account> user = account(request);
    if (!user)
        return Reply::error(kErrorNotLoggedIn, "登录已过期，请重新登录", 401);
    const int start = queryNumber(request.query, "start", 0);
    const int limit = queryNumber(request.query, "limit", 20);
    std::lock_guard lock(mutex);
    QJsonArray mine;
    for (const auto* lists : {&courseLists, &classroomLists}) {
        for (const auto& [owner, ids] : *lists) {
            for (const QString& id : ids) {
                const QJsonObject& thread = threads.at(id);
                if (valueText(thread.value("userId")).toStdString() == user->id)
                    mine.append(myEntry(thread));
            }
        }
    }
    QJsonArray page;
    for (int i = start; i < mine.size() && i < start + limit; ++i)
        page.append(mine.at(i));
    return jsonReply(page);
}

Reply ThreadService::State::myPosts(const RecordedRequest& request) const {
    const std::optional<Account> user = account(request);
    if (!user)
        return Reply::error(kErrorNotLoggedIn, "登录已过期，请重新登录", 401);
    const int start = queryNumber(request.query, "start", 0);
    const int limit = queryNumber(request.query, "limit", 20);
    std::lock_guard lock(mutex);
    QJsonArray mine;
    // Threads come in the order of their ids as text, so "101" stands before "7"; within a thread
    // the replies keep the order in which they were posted.
    for (const auto& [threadId, list] : posts) {
        const QJsonObject& thread = threads.at(threadId);
        for (const QJsonValue post : list) {
            if (valueText(post.toObject().value("userId")).toStdString() != user->id)
                continue;
            // The entry starts as the thread's, then id, content and time are overwritten with the
            // reply's. Type, title, reply count and course therefore still describe the thread.
            QJsonObject entry = myEntry(thread);
            entry["id"] = valueText(post.toObject().value("id"));
            entry["threadId"] = threadId;
            entry["content"] = post.toObject().value("content");
            entry["createdTime"] = QString::number(isoSeconds(valueText(post.toObject().value("createdTime"))));
            mine.append(entry);
        }
    }
    QJsonArray page;
    for (int i = start; i < mine.size() && i < start + limit; ++i)
        page.append(mine.at(i));
    return jsonReply(page);
}

Reply ThreadService::State::notices(const RecordedRequest& request) const {
    const std::optional<Account> user = account(request);
    if (!user)
        return Reply::error(kErrorNotLoggedIn, "登录已过期，请重新登录", 401);
    const QString type = requestItem(request.query, "type");
    std::lock_guard lock(mutex);
    QJsonArray data;
    for (const QJsonValue notice : notifications) {
        const QJsonObject n = notice.toObject();
        // Without a "type" in the query the user gets notices of every type. The total counts the
        // filtered notices, not all that are stored.
        if (valueText(n.value("userId")).toStdString() == user->id && (type.isEmpty() || n.value("type") == type))
            data.append(n);
    }
    return jsonReply(QJsonObject{{"data", data}, {"total", QString::number(data.size())}});
}

Reply ThreadService::State::relation(const RecordedRequest& request) const {
    std::lock_guard lock(mutex);
    // The whole text of "toIds" is looked up as one key, so a comma-separated list would find
    // nothing and give "none". The relation is still wrapped in an array, which always has one
    // element here.
    const auto found = friendship.find(requestItem(request.query, "toIds"));
    if (found == friendship.end())
        return jsonReply(QJsonArray{QStringLiteral("none")});
    return jsonReply(QJsonArray{found->second});
}

Reply ThreadService::State::follow(const QString& userId, const RecordedRequest& request) {
    if (!account(request))
        return Reply::error(kErrorNotLoggedIn, "登录已过期，请重新登录", 401);
    std::lock_guard lock(mutex);
    QString& relation = friendship[userId];
    // Someone who already follows the user becomes a "friend" when followed back; a relation of
    // "none" becomes "following".
    relation = relation == QLatin1String("follower") ? QStringLiteral("friend") : QStringLiteral("following");
    return jsonReply(QJsonObject{{"success", true}});
}

Reply ThreadService::State::courseStatuses() const {
    std::lock_guard lock(mutex);
    return jsonReply(statuses);
}

// Sends the same statuses as the course's route, but wrapped in "resources" where that one sends a
// bare array.
Reply ThreadService::State::classroomStatuses() const {
    std::lock_guard lock(mutex);
    return jsonReply(QJsonObject{{"resources", statuses}});
}

// Seeding comes first because the loops below take their routes from the seeded lists.
std::shared_ptr<ThreadService> ThreadService::install(SchoolServer& server, Accounts& accounts) {
    auto state = std::make_shared<State>(server, accounts);
    state->seed(server.fixturesDir() + "/thread");

    // The lists are read here without the lock. That works because the route that can add threads
    // is registered only after both loops, and the routes made inside them only read.
    for (const auto& [owner, ids] : state->courseLists) {
        server.setHandler("GET", threadRoute(QStringLiteral("/api/courses/%1/threads"), owner),
                          [state, owner = owner](const RecordedRequest& r) {
                              return state->list(r, state->courseLists, owner);
                          });
        for (const QString& id : ids)
            state->route(id, kThreadCourseKind, owner, state);
    }
    for (const auto& [owner, ids] : state->classroomLists) {
        server.setHandler("GET", threadRoute(QStringLiteral("/api/classrooms/%1/threads"), owner),
                          [state, owner = owner](const RecordedRequest& r) {
                              return state->list(r, state->classroomLists, owner);
                          });
        for (const QString& id : ids)
            state->route(id, kThreadClassroomKind, owner, state);
    }
    server.setHandler("POST", "/api/chaos_threads",
                      [state](const RecordedRequest& r) { return state->postThread(r, state); });
    server.setHandler("POST", "/api/chaos_threads_posts", [state](const RecordedRequest& r) { return state->postReply(r); });
    server.setHandler("GET", "/api/chaos_threads/getThreads", [state](const RecordedRequest& r) { return state->myThreads(r); });
    server.setHandler("GET", "/api/chaos_threads_posts/getThreadPosts",
                      [state](const RecordedRequest& r) { return state->myPosts(r); });
    server.setHandler("GET", "/api/me/notifications", [state](const RecordedRequest& r) { return state->notices(r); });
    server.setHandler("GET", "/api/users/3/friendship", [state](const RecordedRequest& r) { return state->relation(r); });
    // The ids are copied before any follow route exists, so the loop that registers those routes
    // does not walk friendship while a follow request may be changing it. Only users named in the
    // fixture get such a route.
    std::vector<QString> users;
    for (const auto& entry : state->friendship)
        users.push_back(entry.first);
    for (const QString& user : users) {
        server.setHandler("POST", threadRoute(QStringLiteral("/api/users/%1/followers"), user),
                          [state, user](const RecordedRequest& r) { return state->follow(user, r); });
    }
    server.setHandler("GET", "/api/course/1/status", [state](const RecordedRequest&) { return state->courseStatuses(); });
    server.setHandler("GET", "/api/classrooms/1/status",
                      [state](const RecordedRequest&) { return state->classroomStatuses(); });
    // The returned service and the handlers share the same state.
    return std::shared_ptr<ThreadService>(new ThreadService(state));
}

}  // namespace demo
