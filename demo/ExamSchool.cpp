/*
 * Plays the exam part of a school server: papers, homework and exercises are read from JSON
 * fixtures into one State, and install binds its methods to mobile and REST routes. A paper
 * attempt is opened by doTestpaper, closed and judged by finishTestpaper, then read back by
 * showTestpaper or testpaperResult. Homework and exercises have no open phase: submit checks,
 * judges and stores in one call, and content or homeworkResult reads the latest submission back.
 * Both paths share checkAnswers and verdict. Fixture contents stay as the constructor left them,
 * while attempts, submissions and the id counter change under the mutex.
 */
#include "demo/ExamSchool.h"

#include "demo/JsonText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>
#include <vector>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace demo {

namespace {

// These two kinds change the flow: an essay leaves a result in "reviewing", and a material gets no
// Question of its own because its sub-questions are the ones answered.
const QString kEssay = QStringLiteral("essay");
const QString kMaterial = QStringLiteral("material");

// A file that can't be opened or parsed gives an empty object, so the constructor loads nothing
// from it and raises no error.
QJsonObject readObject(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Lets fixtures write ids and scores as numbers or as strings: 21 and "21" both give "21". A
// missing value, null or a boolean gives an empty string.
QString text(const QJsonValue& value) {
    return value.isDouble() ? QString::number(value.toDouble()) : value.toString();
}

// Form values arrive as text, so expected answers are turned into text too: [0, "2"] becomes "0",
// "2". A value that is not an array gives an empty list.
QStringList texts(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue element : value.toArray())
        list.append(text(element));
    return list;
}

// For these kinds a form value is the number of an option, which is why checkAnswers bounds it by
// choiceCount and verdict ignores the order of the answers.
bool isChoice(const QString& kind) {
    return kind == QLatin1String("single_choice") || kind == QLatin1String("choice") ||
           kind == QLatin1String("uncertain_choice");
}

// These kinds can send several fields for one question, so each field needs its own index. The
// other kinds must leave the index brackets empty.
bool takesIndex(const QString& kind) {
    return kind == QLatin1String("choice") || kind == QLatin1String("uncertain_choice") ||
           kind == QLatin1String("fill");
}

// The nine-digit cap keeps std::stoi in range: the largest value, 999999999, fits a 32-bit int.
// Signs, spaces and the empty string are refused.
bool isWholeNumber(const std::string& value) {
    return !value.empty() && value.size() <= 9 &&
           std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string pathOf(const char* form, const QString& id) { return QString::fromLatin1(form).arg(id).toStdString(); }

Reply jsonReply(const QJsonObject& object) { return Reply::json(200, compactJson(object)); }

}  // namespace

// The route handlers capture it in a shared pointer, so it stays alive as long as one of them
// does. Accounts is held by reference and has to outlive it.
struct ExamSchool::State {
public:
    State(const std::string& fixturesDir, Accounts& accounts);

    Reply testpaperInfo(const RecordedRequest& request) const;
    Reply doTestpaper(const RecordedRequest& request);
    Reply showTestpaper(const RecordedRequest& request) const;
    Reply testpaperResult(const RecordedRequest& request) const;
    Reply finishTestpaper(const RecordedRequest& request);
    Reply content(const RecordedRequest& request, const QString& kind, const QString& id, bool withResult) const;
    // The user's last result of the homework of `lessonId`, carrying `shownLessonId`
    // (a course task's id when asked by the task).
    Reply homeworkResult(const RecordedRequest& request, const QString& lessonId, const QString& shownLessonId) const;
    Reply submit(const RecordedRequest& request, const QString& kind, const QString& id);


    // One question that takes an answer, as the checks and judging see it.
    struct Question {
        QString id;
        QString kind;
        QString group;        // the kind of its top-level item (a material's for sub-questions)
        // Size of the question's "metas"; both the field index and the chosen option number of a
        // choice must stay below it.
        int choiceCount = 0;
        // Expected values as text. For "fill" the length of the list is also the number of blanks
        // a form may address.
        QStringList answer;
        double score = 0;
    };
    // One paper, homework or exercise: the JSON to serve next to a flat index of its answerable
    // questions, which checking and judging use. For a paper lessonId stays empty, since the
    // lesson is named when an attempt is opened.
    struct Content {
        QString id;
        QString lessonId;
        QJsonObject record;   // as served
        // Keyed by question id, with a material's sub-questions at the same level as the others.
        // Iteration follows the text order of the ids, so "10" comes before "9".
        QMap<QString, Question> questions;
        // Set when a question or sub-question is an essay; a result then ends in "reviewing"
        // instead of "finished".
        bool hasEssay = false;
    };
    // One sitting of a paper. It starts open with no answers; finishTestpaper fills in the rest
    // and closes it, and the code has no step that opens it again.
    struct Attempt {
        QString id;
        QString testId;
        QString lessonId;
        // The token found in Accounts when the attempt was opened. Later requests must resolve to
        // the same token to see or finish it.
        std::string token;
        bool open = true;
        QString status;       // "doing", "reviewing", "finished"
        QString usedTime;
        QMap<QString, QStringList> answers;
        // Holds an entry for each question of the paper once finished, including "noAnswer" ones.
        // Empty while the attempt is open.
        QMap<QString, QString> verdicts;
        // Sum of the scores of the "right" questions; "partRight" adds nothing.
        double score = 0;
    };
    // One submission of a homework or an exercise. It is stored already judged and is not changed
    // afterwards.
    struct Handed {
        QString id;
        std::string token;
        QString status;
        QMap<QString, QStringList> answers;
        QMap<QString, QString> verdicts;
    };

    std::optional<Account> accountOf(const RecordedRequest& request, bool rest) const;
    // The field that makes the form bad, or nothing (and the answers by question).
    static std::optional<std::string> checkAnswers(const NameValueList& form, const QMap<QString, Question>& questions,
                                                   bool exerciseStyle, QMap<QString, QStringList>& answers);
    static QString verdict(const Question& question, const QStringList& answer);
    QJsonObject paperReply(const Content& paper, const Attempt* judged) const;
    QJsonObject resultRecord(const Attempt& attempt) const;

    Accounts& accounts_;
    std::string fixturesDir_;
    // The three content maps are filled by the constructor and only read by the request methods,
    // so those use them without the mutex.
    std::map<QString, Content> papers_;
    std::map<QString, Content> homework_;
    std::map<QString, Content> exercises_;
    QJsonArray tasks_;        // course tasks of homework and exercises
    // Course id that the task routes are built with, taken from the same fixture as the tasks.
    QString taskCourse_;
    // Guards attempts_, handed_ and nextId_. Pointers and iterators into those containers are
    // valid only while it is held, because another request may append and move the elements.
    mutable std::mutex mutex_;
    std::vector<Attempt> attempts_;
    std::map<std::pair<QString, QString>, std::vector<Handed>> handed_;  // (kind, id) -> oldest first
    // Shared by attempts and submissions, so their ids never coincide.
    unsigned long long nextId_ = 7001;

    friend class ExamSchoolInstaller;
};

// Builds the State first, because the REST routes are made from the ids it loaded: contents that
// are not in the fixtures get no route. The paper routes are fixed and look the paper up for each
// request.
std::shared_ptr<ExamSchool> ExamSchool::install(SchoolServer& server, Accounts& accounts) {
    auto school = std::make_shared<State>(server.fixturesDir(), accounts);
    const std::string mobile = "/mapi_v2/";
    server.setHandler("POST", mobile + "Lesson/getTestpaperInfo",
                      [school](const RecordedRequest& r) { return school->testpaperInfo(r); });
    server.setHandler("POST", mobile + "Testpaper/doTestpaper",
                      [school](const RecordedRequest& r) { return school->doTestpaper(r); });
    // Redoing a paper is the same as starting it: another attempt is added and earlier ones are
    // kept.
    server.setHandler("POST", mobile + "Testpaper/reDoTestpaper",
                      [school](const RecordedRequest& r) { return school->doTestpaper(r); });
    server.setHandler("POST", mobile + "Testpaper/showTestpaper",
                      [school](const RecordedRequest& r) { return school->showTestpaper(r); });
    server.setHandler("POST", mobile + "Testpaper/getTestpaperResult",
                      [school](const RecordedRequest& r) { return school->testpaperResult(r); });
    server.setHandler("POST", mobile + "Testpaper/finishTestpaper",
                      [school](const RecordedRequest& r) { return school->finishTestpaper(r); });
    const std::string picture = server.fixturesDir() + "/exam/picture.png";
    // The file is read on each request; when it can't be opened the client gets an error instead
    // of an image.
    server.setHandler("GET", kPicturePath, [picture](const RecordedRequest&) {
        QFile file(QString::fromStdString(picture));
        if (!file.open(QIODevice::ReadOnly))
            return Reply::error(kErrorNotFound, "图片不存在", 404);
        Reply reply;
        reply.body = file.readAll().toStdString();
        reply.contentType = "image/png";
        return reply;
    });

    // The REST routes of every homework and exercise, by its id and by its lesson's.
    SchoolServer* serverRef = &server;
    for (const auto* contents : {&school->homework_, &school->exercises_}) {
        const QString kind = contents == &school->homework_ ? QStringLiteral("homework") : QStringLiteral("exercise");
        for (const auto& [id, content] : *contents) {
            // Both paths lead to the same method. The handler takes the id from the path, and
            // content decides by "_idType" whether it names a lesson or the content itself, so a
            // number used for both kinds of id still works.
            for (const QString& routeId : {id, content.lessonId}) {
                server.setHandler(
                    "GET", QStringLiteral("/api/%1/%2").arg(kind, routeId).toStdString(),
                    [school, kind](const RecordedRequest& r) {
                        const QString last = QString::fromStdString(r.path).section(QLatin1Char('/'), -1);
                        return school->content(r, kind, last, false);
                    });
            }
            // The capture `id = id` copies the id into the handler, as C++17 does not let a lambda
            // capture a structured binding by its plain name.
            server.setHandler("GET", QStringLiteral("/api/%1/%2/result").arg(kind, id).toStdString(),
                              [school, kind, id = id](const RecordedRequest& r) {
                                  return school->content(r, kind, id, true);
                              });
            // A handed-in homework is also shown by its result's id (the result page's analysis).
            server.setHandler("POST", QStringLiteral("/api/%1_results/%2").arg(kind, id).toStdString(),
                              [school, serverRef, kind, id = id](const RecordedRequest& r) {
                                  Reply reply = school->submit(r, kind, id);
                                  // The new result's id is read back from the reply body. A
                                  // refused submission has another status, so no route is added
                                  // for it.
                                  const QString resultId =
                                      QJsonDocument::fromJson(QByteArray::fromStdString(reply.body))
                                          .object().value(QStringLiteral("id")).toString();
                                  // For result 7001 this adds "/api/homework/7001/result". The
                                  // handler asks for the homework, so it shows the requesting
                                  // user's latest submission of it.
                                  if (kind == QLatin1String("homework") && reply.status == 200 && !resultId.isEmpty())
                                      serverRef->setHandler("GET", pathOf("/api/homework/%1/result", resultId),
                                                            [school, id](const RecordedRequest& request) {
                                                                return school->content(request, QStringLiteral("homework"),
                                                                                       id, true);
                                                            });
                                  return reply;
                              });
            if (kind == QLatin1String("homework"))
                server.setHandler("GET", pathOf("/api/homework_results/%1", content.lessonId),
                                  [school, lessonId = content.lessonId](const RecordedRequest& r) {
                                      return school->homeworkResult(r, lessonId, lessonId);
                                  });
        }
    }
    // The course tasks of homework and exercises; a homework task's result by the task's id.
    for (const QJsonValue value : school->tasks_) {
        const QJsonObject task = value.toObject();
        const QString taskId = text(task.value(QStringLiteral("id")));
        server.setHandler("GET", QStringLiteral("/api/courses/%1/tasks/%2").arg(school->taskCourse_, taskId).toStdString(),
                          [task](const RecordedRequest&) { return jsonReply(task); });
        const QString mediaId = text(task.value(QStringLiteral("activity")).toObject().value(QStringLiteral("mediaId")));
        // A homework task points to its homework by the activity's mediaId. When that id is not
        // loaded, or the task has another type, the task gets no result route.
        const auto homework = school->homework_.find(mediaId);
        if (task.value(QStringLiteral("type")).toString() == QLatin1String("homework") && homework != school->homework_.end())
            server.setHandler("GET", pathOf("/api/homework_results/%1", taskId),
                              [school, lessonId = homework->second.lessonId, taskId](const RecordedRequest& r) {
                                  // The submission is looked up by the homework's lesson, while
                                  // the reply carries the task's id as its lessonId, since that is
                                  // the id the client asked with.
                                  return school->homeworkResult(r, lessonId, taskId);
                              });
    }
    return std::shared_ptr<ExamSchool>(new ExamSchool(school));
}

// Turns the three fixture files into the content maps and the task list. Papers and homework are
// shaped differently: a paper groups its items by kind and nests each question's data, while a
// homework item is itself the question. Both go through addQuestion.
ExamSchool::State::State(const std::string& fixturesDir, Accounts& accounts)
    : accounts_(accounts), fixturesDir_(fixturesDir) {
    // Adds one answerable question to the content's index. A material is skipped, as it takes no
    // answer; callers add its sub-questions separately. A repeated id replaces the earlier
    // question.
    const auto addQuestion = [](Content& content, const QString& id, const QString& kind, const QJsonObject& question,
                                const QString& score, const QString& group) {
        if (kind == kMaterial)
            return;
        Question q;
        q.id = id;
        q.kind = kind;
        q.group = group;
        q.choiceCount = static_cast<int>(question.value(QStringLiteral("metas")).toArray().size());
        q.answer = texts(question.value(QStringLiteral("answer")));
        q.score = score.toDouble();
        content.hasEssay = content.hasEssay || kind == kEssay;
        content.questions.insert(id, q);
    };
    const QJsonObject papers = readObject(fixturesDir + "/exam/testpapers.json");
    for (const QJsonValue value : papers.value(QStringLiteral("testpapers")).toArray()) {
        Content paper;
        paper.record = value.toObject();
        paper.id = text(paper.record.value(QStringLiteral("testpaper")).toObject().value(QStringLiteral("id")));
        const QJsonObject items = paper.record.value(QStringLiteral("items")).toObject();
        // The keys of "items" are question kinds, so the key serves as both the kind and the group
        // of a top-level item.
        for (auto group = items.begin(); group != items.end(); ++group) {
            for (const QJsonValue element : group.value().toArray()) {
                const QJsonObject item = element.toObject();
                addQuestion(paper, text(item.value(QStringLiteral("questionId"))), group.key(),
                            item.value(QStringLiteral("question")).toObject(), text(item.value(QStringLiteral("score"))),
                            group.key());
                // A sub-question has its own kind but keeps the parent's group: a single_choice
                // inside a material is judged as a choice and counted under "material" in the
                // accuracy table.
                for (const QJsonValue sub : item.value(QStringLiteral("items")).toArray()) {
                    const QJsonObject subItem = sub.toObject();
                    addQuestion(paper, text(subItem.value(QStringLiteral("questionId"))),
                                text(subItem.value(QStringLiteral("questionType"))),
                                subItem.value(QStringLiteral("question")).toObject(),
                                text(subItem.value(QStringLiteral("score"))), group.key());
                }
            }
        }
        papers_[paper.id] = paper;
    }
    const QJsonObject homework = readObject(fixturesDir + "/exam/homework.json");
    // One file holds both lists, under the keys "homework" and "exercise", and the key also
    // decides which map receives the content.
    for (const QString& kind : {QStringLiteral("homework"), QStringLiteral("exercise")}) {
        for (const QJsonValue value : homework.value(kind).toArray()) {
            Content content;
            content.record = value.toObject();
            content.id = text(content.record.value(QStringLiteral("id")));
            content.lessonId = text(content.record.value(QStringLiteral("lessonId")));
            for (const QJsonValue element : content.record.value(QStringLiteral("items")).toArray()) {
                const QJsonObject question = element.toObject();
                // Each question gets the flat score 1 here. Submissions are not totalled by score;
                // homeworkResult reports the number of right answers.
                addQuestion(content, text(question.value(QStringLiteral("id"))), text(question.value(QStringLiteral("type"))),
                            question, QStringLiteral("1"), text(question.value(QStringLiteral("type"))));
                for (const QJsonValue sub : question.value(QStringLiteral("items")).toArray())
                    addQuestion(content, text(sub.toObject().value(QStringLiteral("id"))),
                                text(sub.toObject().value(QStringLiteral("type"))), sub.toObject(), QStringLiteral("1"),
                                text(question.value(QStringLiteral("type"))));
            }
            (kind == QLatin1String("homework") ? homework_ : exercises_)[content.id] = content;
        }
    }
    const QJsonObject tasks = readObject(fixturesDir + "/exam/tasks.json");
    taskCourse_ = text(tasks.value(QStringLiteral("course")));
    tasks_ = tasks.value(QStringLiteral("tasks")).toArray();
}

// REST requests carry the token in "X-AUTH-TOKEN" or, when that is empty, in "Auth-Token"; mobile
// ones in "token". An empty token is turned away before the lookup, and callers treat no account
// as not logged in.
std::optional<Account> ExamSchool::State::accountOf(const RecordedRequest& request, bool rest) const {
    std::string token = rest ? request.header("X-AUTH-TOKEN") : request.header("token");
    if (rest && token.empty())
        token = request.header("Auth-Token");
    if (token.empty())
        return std::nullopt;
    return accounts_.findByToken(token);
}

// Stops at the first bad field and returns its name, which callers send back as the error text.
// `answers` is written only after the whole form has passed, so a refused form leaves it
// untouched. Questions without a field get no entry, which verdict later sees as an empty list.
std::optional<std::string> ExamSchool::State::checkAnswers(const NameValueList& form, const QMap<QString, Question>& questions,
                                                    bool exerciseStyle, QMap<QString, QStringList>& answers) {
    // Papers and homework use "data[12][0]", or "data[12][]" for a kind without an index;
    // exercises use "data[12][answer][0]". A field that doesn't fit the style in use is refused,
    // so callers remove other fields first.
    static const QRegularExpression testpaperKey(QStringLiteral("^data\\[(\\d+)\\]\\[(\\d*)\\]$"));
    static const QRegularExpression exerciseKey(QStringLiteral("^data\\[(\\d+)\\]\\[answer\\]\\[(\\d*)\\]$"));
    QMap<QString, QMap<int, QString>> byIndex;
    for (const auto& [name, value] : form) {
        const QRegularExpressionMatch match =
            (exerciseStyle ? exerciseKey : testpaperKey).match(QString::fromStdString(name));
        if (!match.hasMatch())
            return name;
        const auto question = questions.constFind(match.captured(1));
        if (question == questions.constEnd())
            return name;
        const QString indexText = match.captured(2);
        const bool indexed = takesIndex(question->kind);
        // Refuses an indexed kind without an index and any other kind with one. At most four
        // digits are accepted, so toInt can't overflow.
        if (indexed == indexText.isEmpty() || indexText.size() > 4)
            return name;
        const int index = indexText.toInt();
        // For "fill" the index numbers a blank, for the choices an option: with two blanks, 0 and
        // 1 are accepted and 2 is refused.
        const int limit = question->kind == QLatin1String("fill") ? int(question->answer.size()) : question->choiceCount;
        if (indexed && index >= limit)
            return name;
        // With four options "3" passes and "4" is refused. isWholeNumber has to run first, because
        // std::stoi throws on text that is not a number.
        if (isChoice(question->kind) && !(isWholeNumber(value) && std::stoi(value) < question->choiceCount))
            return name;
        // "determine" takes "0" or "1". Text for "fill" and "essay" is not restricted, and an
        // empty text counts later as no answer.
        if (question->kind == QLatin1String("determine") && value != "0" && value != "1")
            return name;
        // Sorting by index makes the order of the fields irrelevant: index 1 with "3" followed by
        // index 0 with "1" gives "1", "3". A repeated index keeps its last value.
        byIndex[question->id].insert(index, QString::fromStdString(value));
    }
    for (auto it = byIndex.begin(); it != byIndex.end(); ++it)
        answers.insert(it.key(), it.value().values());
    return std::nullopt;
}

// Judges one question in steps: blank answers first, then essays, which get "none" because they
// are not judged here, then an exact match, and finally a partial one. The order matters: an empty
// essay is "noAnswer", not "none".
QString ExamSchool::State::verdict(const Question& question, const QStringList& answer) {
    if (answer.isEmpty() || std::all_of(answer.begin(), answer.end(), [](const QString& a) { return a.isEmpty(); }))
        return QStringLiteral("noAnswer");
    if (question.kind == kEssay)
        return QStringLiteral("none");
    QStringList given = answer;
    QStringList right = question.answer;
    if (isChoice(question.kind)) {
        // The order and repetition of chosen options don't count: "2", "0", "2" becomes "0", "2"
        // before the comparison.
        given.sort();
        given.removeDuplicates();
        right.sort();
    }
    // Outside the choices this compares texts by position, with case and spaces counting.
    if (given == right)
        return QStringLiteral("right");
    bool partly = false;
    if (isChoice(question.kind)) {
        // Partly right means that no wrong option was picked. With the right options "0" and "2",
        // choosing "0" alone gives "partRight", while "0" and "1" together give "wrong". The list
        // can't be empty here, as that case returned earlier.
        partly = std::all_of(given.begin(), given.end(), [&](const QString& a) { return right.contains(a); });
    } else {
        // For blanks, one filled position that matches is enough: expected "a", "b" and given "a",
        // "x" gives "partRight". A wrong "determine" has a single value and ends as "wrong".
        for (qsizetype i = 0; i < given.size() && i < right.size(); ++i)
            partly = partly || (!given.at(i).isEmpty() && given.at(i) == right.at(i));
    }
    return partly ? QStringLiteral("partRight") : QStringLiteral("wrong");
}

// Works without a login and replaces the items by their number per kind. Top-level items are
// counted, so a material with three sub-questions counts as one.
Reply ExamSchool::State::testpaperInfo(const RecordedRequest& request) const {
    const auto paper = papers_.find(QString::fromStdString(request.formValue("testId")));
    if (paper == papers_.end())
        return Reply::error(kErrorNotFound, "试卷不存在");
    QJsonObject counts;
    const QJsonObject items = paper->second.record.value(QStringLiteral("items")).toObject();
    for (auto group = items.begin(); group != items.end(); ++group)
        counts.insert(group.key(), group.value().toArray().size());
    return jsonReply({{QStringLiteral("testpaper"), paper->second.record.value(QStringLiteral("testpaper"))},
                      {QStringLiteral("items"), counts}});
}

// Adds a new open attempt on each call and replies with the paper and the attempt's record. The
// client needs the id in that record to finish the attempt.
Reply ExamSchool::State::doTestpaper(const RecordedRequest& request) {
    const std::optional<Account> account = accountOf(request, false);
    if (!account)
        return Reply::error(kErrorNotLoggedIn, "请先登录");
    const auto paper = papers_.find(QString::fromStdString(request.formValue("testId")));
    if (paper == papers_.end())
        return Reply::error(kErrorNotFound, "试卷不存在");
    if (request.formValue("targetType") != "lesson" || request.formValue("targetId").empty())
        return Reply::error(kErrorBadField, "targetId");
    Attempt attempt;
    {
        // The lock covers only the id and the append. The reply is built from the local copy,
        // which other requests can't touch.
        std::lock_guard<std::mutex> lock(mutex_);
        attempt.id = QString::number(nextId_++);
        attempt.testId = paper->first;
        attempt.lessonId = QString::fromStdString(request.formValue("targetId"));
        attempt.token = account->token;
        attempt.status = QStringLiteral("doing");
        attempts_.push_back(attempt);
    }
    QJsonObject reply = paperReply(paper->second, nullptr);
    reply.insert(QStringLiteral("testpaperResult"), resultRecord(attempt));
    return jsonReply(reply);
}

// Finds the user's latest finished attempt by paper and lesson, where testpaperResult finds one by
// its result id. Here the form's "id" is the paper's id.
Reply ExamSchool::State::showTestpaper(const RecordedRequest& request) const {
    const std::optional<Account> account = accountOf(request, false);
    if (!account)
        return Reply::error(kErrorNotLoggedIn, "请先登录");
    const QString testId = QString::fromStdString(request.formValue("id"));
    const QString lessonId = QString::fromStdString(request.formValue("targetId"));
    const auto paper = papers_.find(testId);
    if (paper == papers_.end())
        return Reply::error(kErrorNotFound, "试卷不存在");
    std::lock_guard<std::mutex> lock(mutex_);
    // New attempts are appended, so walking backwards meets the latest first. Open ones are passed
    // over, as they have no verdicts yet.
    for (auto it = attempts_.rbegin(); it != attempts_.rend(); ++it)
        if (!it->open && it->token == account->token && it->testId == testId && it->lessonId == lessonId) {
            QJsonObject reply = paperReply(paper->second, &*it);
            reply.insert(QStringLiteral("testpaperResult"), resultRecord(*it));
            return jsonReply(reply);
        }
    return Reply::error(kErrorNotFound, "没有考试结果");
}

// Returns one finished attempt of the user with an accuracy table per question group. An attempt
// that is open or belongs to another token is reported as not found, like an unknown id.
Reply ExamSchool::State::testpaperResult(const RecordedRequest& request) const {
    const std::optional<Account> account = accountOf(request, false);
    if (!account)
        return Reply::error(kErrorNotLoggedIn, "请先登录");
    const QString id = QString::fromStdString(request.formValue("id"));
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Attempt& attempt : attempts_) {
        if (attempt.id != id || attempt.open || attempt.token != account->token)
            continue;
        // The lookup can't fail: doTestpaper takes testId from a key of papers_, and papers are
        // not removed.
        const Content& paper = papers_.at(attempt.testId);
        QJsonObject accuracy;
        // Totals are gathered per group. Two questions of 2 points in one group, one right and one
        // partly right, give all 2, right 1, partRight 1, score 2 and totalScore 4.
        for (const Question& question : paper.questions) {
            QJsonObject acc = accuracy.value(question.group).toObject();
            const QString verdict = attempt.verdicts.value(question.id);
            const auto add = [&acc](const char* key, double by) {
                acc.insert(QLatin1String(key), acc.value(QLatin1String(key)).toDouble() + by);
            };
            // Adding zero creates the keys, so a group lists all seven even when a count stays at
            // zero.
            for (const char* key : {"right", "partRight", "wrong", "noAnswer", "all", "score", "totalScore"})
                add(key, 0);
            add("all", 1);
            add("totalScore", question.score);
            // An essay's verdict "none" matches no branch: it counts in "all" and "totalScore" and
            // nowhere else.
            if (verdict == QLatin1String("right")) {
                add("right", 1);
                add("score", question.score);
            } else if (verdict == QLatin1String("partRight")) {
                add("partRight", 1);
            } else if (verdict == QLatin1String("noAnswer")) {
                add("noAnswer", 1);
            } else if (verdict == QLatin1String("wrong")) {
                add("wrong", 1);
            }
            accuracy.insert(question.group, acc);
        }
        QJsonObject reply = paperReply(paper, &attempt);
        return jsonReply({{QStringLiteral("paperResult"), resultRecord(attempt)},
                          {QStringLiteral("testpaper"), reply.value(QStringLiteral("testpaper"))},
                          {QStringLiteral("items"), reply.value(QStringLiteral("items"))},
                          {QStringLiteral("accuracy"), accuracy},
                          {QStringLiteral("favorites"), QJsonArray()}});
    }
    return Reply::error(kErrorNotFound, "没有考试结果");
}

// Closes an open attempt and judges it. All checks run before the first change, so a refused
// request leaves the attempt open and the client can send it again. The lock is held throughout,
// so two requests can't finish the same attempt: the second no longer finds it open.
Reply ExamSchool::State::finishTestpaper(const RecordedRequest& request) {
    const std::optional<Account> account = accountOf(request, false);
    if (!account)
        return Reply::error(kErrorNotLoggedIn, "请先登录");
    const QString id = QString::fromStdString(request.formValue("id"));
    std::lock_guard<std::mutex> lock(mutex_);
    const auto attempt = std::find_if(attempts_.begin(), attempts_.end(), [&](const Attempt& a) {
        return a.id == id && a.open && a.token == account->token;
    });
    if (attempt == attempts_.end())
        return Reply::error(kErrorNoOpenResult, "id");
    if (request.formValue("targetType") != "lesson")
        return Reply::error(kErrorBadField, "targetType");
    // The lesson must be the one the attempt was opened with, not just any lesson that uses the
    // paper.
    if (QString::fromStdString(request.formValue("targetId")) != attempt->lessonId)
        return Reply::error(kErrorBadField, "targetId");
    const Content& paper = papers_.at(attempt->testId);
    const std::string usedTime = request.formValue("usedTime");
    const int limit = text(paper.record.value(QStringLiteral("testpaper")).toObject().value(QStringLiteral("limitedTime")))
                          .toInt();
    // The limit is in minutes and the used time in seconds: with a limit of 5, 300 is accepted and
    // 301 refused. A limit of zero, or one that is missing, means no limit.
    if (!isWholeNumber(usedTime) || (limit > 0 && std::stoll(usedTime) > limit * 60LL))
        return Reply::error(kErrorBadField, "usedTime");
    NameValueList answerFields;
    // checkAnswers refuses names it doesn't know, so the request's own fields are taken out before
    // it sees the form.
    for (const auto& item : request.form)
        if (item.first != "id" && item.first != "targetType" && item.first != "targetId" && item.first != "usedTime")
            answerFields.push_back(item);
    QMap<QString, QStringList> answers;
    if (const std::optional<std::string> bad = checkAnswers(answerFields, paper.questions, false, answers))
        return Reply::error(kErrorBadField, *bad);
    attempt->open = false;
    attempt->usedTime = QString::fromStdString(usedTime);
    attempt->answers = answers;
    // Goes through the paper's questions, not the form's fields, so that skipped questions get a
    // "noAnswer" verdict too.
    for (const Question& question : paper.questions) {
        const QString v = verdict(question, answers.value(question.id));
        attempt->verdicts.insert(question.id, v);
        if (v == QLatin1String("right"))
            attempt->score += question.score;
    }
    // One essay in the paper is enough for "reviewing", even when it was left blank.
    attempt->status = paper.hasEssay ? QStringLiteral("reviewing") : QStringLiteral("finished");
    return Reply::json(200, "true");
}

// Without `judged` the items are returned as in the fixture; with it, each question gets a
// "testResult" holding its verdict and answer. The work is done on copies, so the stored record
// stays unchanged. For a stored attempt the caller must hold the mutex.
QJsonObject ExamSchool::State::paperReply(const Content& paper, const Attempt* judged) const {
    QJsonObject items = paper.record.value(QStringLiteral("items")).toObject();
    if (judged) {
        // Used for top-level items and sub-questions alike. A material has no verdict of its own,
        // so its status is an empty string and its answer an empty list.
        const auto withResult = [judged](QJsonObject item) {
            const QString id = text(item.value(QStringLiteral("questionId")));
            QJsonObject question = item.value(QStringLiteral("question")).toObject();
            question.insert(QStringLiteral("testResult"),
                            QJsonObject{{QStringLiteral("questionId"), id},
                                        {QStringLiteral("testId"), judged->testId},
                                        {QStringLiteral("testPaperResultId"), judged->id},
                                        {QStringLiteral("status"), judged->verdicts.value(id)},
                                        {QStringLiteral("answer"), QJsonArray::fromStringList(judged->answers.value(id))},
                                        {QStringLiteral("teacherSay"), QString()}});
            item.insert(QStringLiteral("question"), question);
            return item;
        };
        for (auto group = items.begin(); group != items.end(); ++group) {
            QJsonArray judgedGroup;
            for (const QJsonValue element : group.value().toArray()) {
                QJsonObject item = withResult(element.toObject());
                QJsonArray subs;
                for (const QJsonValue sub : item.value(QStringLiteral("items")).toArray())
                    subs.append(withResult(sub.toObject()));
                // Items without sub-questions are left without a new "items" array.
                if (!subs.isEmpty())
                    item.insert(QStringLiteral("items"), subs);
                judgedGroup.append(item);
            }
            // Writes the rebuilt array back under the same key, so the set of groups doesn't
            // change during the loop.
            group.value() = judgedGroup;
        }
    }
    return {{QStringLiteral("items"), items}, {QStringLiteral("testpaper"), paper.record.value(QStringLiteral("testpaper"))}};
}

// Describes an attempt in the form shared by the start, show and result replies. Numbers such as
// the score are sent as strings. An open attempt gives "active" "1", an empty usedTime and a score
// of "0".
QJsonObject ExamSchool::State::resultRecord(const Attempt& attempt) const {
    const Content& paper = papers_.at(attempt.testId);
    const QJsonObject info = paper.record.value(QStringLiteral("testpaper")).toObject();
    // Iterating a QMap yields its values, so this counts the verdicts and not the question ids.
    const auto rights = std::count(attempt.verdicts.begin(), attempt.verdicts.end(), QStringLiteral("right"));
    return {{QStringLiteral("id"), attempt.id},
            {QStringLiteral("testId"), attempt.testId},
            {QStringLiteral("paperName"), info.value(QStringLiteral("name"))},
            {QStringLiteral("status"), attempt.status},
            {QStringLiteral("target"), QStringLiteral("lesson-") + attempt.lessonId},
            {QStringLiteral("usedTime"), attempt.usedTime},
            {QStringLiteral("limitedTime"), info.value(QStringLiteral("limitedTime"))},
            {QStringLiteral("score"), QString::number(attempt.score)},
            {QStringLiteral("rightItemCount"), QString::number(rights)},
            {QStringLiteral("teacherSay"), QString()},
            {QStringLiteral("passedStatus"), QStringLiteral("none")},
            {QStringLiteral("active"), attempt.open ? QStringLiteral("1") : QStringLiteral("0")}};
}

// Serves a homework or an exercise, either plain or with the user's latest result merged into its
// questions. The plain form needs no login; the merged one fails when this user has not submitted
// yet.
Reply ExamSchool::State::content(const RecordedRequest& request, const QString& kind, const QString& id,
                          bool withResult) const {
    const auto& contents = kind == QLatin1String("homework") ? homework_ : exercises_;
    const Content* found = nullptr;
    // With "_idType" set to "lesson" the id is compared with each content's lesson; otherwise it
    // is the key of the map.
    if (request.queryValue("_idType") == "lesson") {
        for (const auto& entry : contents)
            if (entry.second.lessonId == id)
                found = &entry.second;
    } else if (const auto it = contents.find(id); it != contents.end()) {
        found = &it->second;
    }
    if (!found)
        return Reply::error(kErrorNotFound, "内容不存在", 404);
    if (!withResult)
        return jsonReply(found->record);
    const std::optional<Account> account = accountOf(request, true);
    if (!account)
        return Reply::error(kErrorNotLoggedIn, "请先登录", 401);
    // Held until the reply is built, because `last` points into a vector that another submission
    // may reallocate.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto handed = handed_.find({kind, found->id});
    const Handed* last = nullptr;
    if (handed != handed_.end())
        for (const Handed& h : handed->second)
            if (h.token == account->token)
                last = &h;
    if (!last)
        return Reply::error(kErrorNotFound, "还没有提交", 404);
    // The id of a question's result joins the submission's and the question's, for example
    // "7001-12". A material gets an empty status, as it is not judged itself.
    const auto withResultOf = [&](QJsonObject question) {
        const QString qid = text(question.value(QStringLiteral("id")));
        question.insert(QStringLiteral("result"),
                        QJsonObject{{QStringLiteral("id"), last->id + QLatin1Char('-') + qid},
                                    {QStringLiteral("questionId"), qid},
                                    {QStringLiteral("status"), last->verdicts.value(qid)},
                                    {QStringLiteral("answer"), QJsonArray::fromStringList(last->answers.value(qid))},
                                    {QStringLiteral("teacherSay"), QString()}});
        return question;
    };
    QJsonObject record = found->record;
    QJsonArray items;
    for (const QJsonValue element : record.value(QStringLiteral("items")).toArray()) {
        QJsonObject question = withResultOf(element.toObject());
        QJsonArray subs;
        for (const QJsonValue sub : question.value(QStringLiteral("items")).toArray())
            subs.append(withResultOf(sub.toObject()));
        if (!subs.isEmpty())
            question.insert(QStringLiteral("items"), subs);
        items.append(question);
    }
    record.insert(QStringLiteral("items"), items);
    return jsonReply(record);
}

// Finds the homework by its lesson and reports the user's latest submission with one entry per
// answerable question. The lesson without a homework and the homework without a submission end in
// the same error.
Reply ExamSchool::State::homeworkResult(const RecordedRequest& request, const QString& lessonId,
                                        const QString& shownLessonId) const {
    const std::optional<Account> account = accountOf(request, true);
    if (!account)
        return Reply::error(kErrorNotLoggedIn, "请先登录", 401);
    for (const auto& [id, homework] : homework_) {
        if (homework.lessonId != lessonId)
            continue;
        // Taken at most once per call, since the loop body below either leaves the loop or
        // returns.
        std::lock_guard<std::mutex> lock(mutex_);
        const auto handed = handed_.find({QStringLiteral("homework"), id});
        const Handed* last = nullptr;
        if (handed != handed_.end())
            for (const Handed& h : handed->second)
                if (h.token == account->token)
                    last = &h;
        if (!last)
            break;
        QJsonArray items;
        int rights = 0;
        // A material's sub-questions appear as separate items and the material itself does not, so
        // rightItemCount counts sub-questions one by one.
        for (const Question& question : homework.questions) {
            const QString verdict = last->verdicts.value(question.id);
            rights += verdict == QLatin1String("right");
            items.append(QJsonObject{{QStringLiteral("id"), last->id + QLatin1Char('-') + question.id},
                                     {QStringLiteral("homeworkId"), id},
                                     {QStringLiteral("homeworkResultId"), last->id},
                                     {QStringLiteral("questionId"), question.id},
                                     {QStringLiteral("questionType"), question.kind},
                                     {QStringLiteral("status"), verdict},
                                     {QStringLiteral("teacherSay"), QString()}});
        }
        return jsonReply({{QStringLiteral("id"), last->id},
                          {QStringLiteral("homeworkId"), id},
                          {QStringLiteral("courseId"), homework.record.value(QStringLiteral("courseId"))},
                          {QStringLiteral("lessonId"), shownLessonId},
                          {QStringLiteral("userId"), QString::fromStdString(account->id)},
                          {QStringLiteral("status"), last->status},
                          {QStringLiteral("rightItemCount"), QString::number(rights)},
                          {QStringLiteral("usedTime"), QStringLiteral("0")},
                          {QStringLiteral("passedStatus"), QStringLiteral("passed")},
                          {QStringLiteral("items"), items}});
    }
    return Reply::error(kErrorNotFound, "没有作业结果", 404);
}

// Checks, judges and stores a submission in one request. Earlier submissions are kept, and the
// methods that read results take the latest.
Reply ExamSchool::State::submit(const RecordedRequest& request, const QString& kind, const QString& id) {
    const std::optional<Account> account = accountOf(request, true);
    if (!account)
        return Reply::error(kErrorNotLoggedIn, "请先登录", 401);
    const bool homework = kind == QLatin1String("homework");
    // The id comes from a route that install made from these same maps, so the lookup finds it.
    const Content& content = (homework ? homework_ : exercises_).at(id);
    QMap<QString, QStringList> answers;
    // The whole form goes to the check, so an extra field is refused here. Exercises use the key
    // style with "[answer]", homework the one without.
    if (const std::optional<std::string> bad = checkAnswers(request.form, content.questions, !homework, answers))
        return Reply::error(kErrorBadField, *bad, 400);
    Handed handed;
    handed.token = account->token;
    handed.answers = answers;
    handed.status = content.hasEssay ? QStringLiteral("reviewing") : QStringLiteral("finished");
    for (const Question& question : content.questions)
        handed.verdicts.insert(question.id, verdict(question, answers.value(question.id)));
    // Judging needs only fixture data and locals, so the lock is taken just for the id and the
    // append. Drawing the id under the same lock keeps ids rising in the order of storage.
    std::lock_guard<std::mutex> lock(mutex_);
    handed.id = QString::number(nextId_++);
    handed_[{kind, id}].push_back(handed);
    return jsonReply({{QStringLiteral("id"), handed.id},
                      {homework ? QStringLiteral("homeworkId") : QStringLiteral("exerciseId"), id},
                      {QStringLiteral("status"), handed.status}});
}

// Counts attempts of all users that were started and not finished; submitted homework and
// exercises are not included.
size_t ExamSchool::openResultCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex_);
    return static_cast<size_t>(std::count_if(state_->attempts_.begin(), state_->attempts_.end(),
                                             [](const State::Attempt& a) { return a.open; }));
}

}  // namespace demo
