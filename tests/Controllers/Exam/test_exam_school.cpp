/*
 * Sends answer forms to a demo exam server through the app's API client and checks which it takes,
 * which it refuses and how it marks them. A paper attempt is opened first; the id it returns goes
 * into the finishing form, and the server's count of open results shows whether a hand-in closed
 * it. Homework and exercises are posted straight to a path that carries their id. Refusals are
 * read from the error's code and its message, which holds the name of the rejected field. The last
 * test follows a picture path from a question's stem to the image.
 */
#include "Controllers/Exam/TLPaperResultsData.h"
#include "Controllers/Exam/TLTPContentData.h"
#include "demo/Accounts.h"
#include "demo/ExamSchool.h"
#include "os/net/HttpClient.h"
#include "tests/Helpers/test_netapiclient_fixture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using tltest::str;

const QString kStudentToken = QString::fromLatin1(demo::Accounts::kStudentToken);

// The demo school's checks of handed-in answers, driven through the app's
// own API client as the answer sheet sends them.
class ExamSchoolChecks : public netapitest::NetAPIClientTest {
protected:
    // Starts an attempt at paper 301 and digs the new result's id out of the reply. A missing
    // object or an id that is not a JSON string turns into an empty string on the way, so a caller
    // should test for that before building a form with it.
    QString openResult(const QString& lessonId = QStringLiteral("601")) {
        netapitest::Outcome outcome;
        TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
            QStringLiteral("Testpaper/doTestpaper"), kStudentToken,
            {{"testId", "301"}, {"targetType", "lesson"}, {"targetId", lessonId}}, TLNetAPIClient::POST,
            outcome.callback());
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so
        // cannot stand in a function that returns one.
        EXPECT_TRUE(outcome.wait());
        return str(outcome.result.toObject().value("testpaperResult").toObject().value("id").toString()).c_str();
    }

    // The rest flag picks between the client's two request methods, which take the same arguments:
    // papers go through the older one, homework and exercise paths through the new one. The
    // outcome is filled through its callback, so the wait has to come before it is read.
    netapitest::Outcome post(const QString& path, const QString& token, const QVariantMap& form, bool rest = false) {
        netapitest::Outcome outcome;
        if (rest)
            TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(path, token, form, TLNetAPIClient::POST,
                                                                       outcome.callback());
        else
            TLNetAPIClient::sharedClient()->requestJSONDataWithPath(path, token, form, TLNetAPIClient::POST,
                                                                    outcome.callback());
        EXPECT_TRUE(outcome.wait());
        return outcome;
    }

    // A form the school accepts, with a deliberate mix of marks. Single answers use the key
    // data[11][], several answers or blanks use an index as in data[12][1]. Question 13 gets one
    // choice and 14 leaves its second blank empty, which makes both partly right. The used time of
    // 1800 is the highest value the tests see accepted, as 1801 is refused below.
    QVariantMap goodPaperForm(const QString& resultId) {
        return {{"id", resultId},        {"targetType", "lesson"}, {"targetId", "601"},  {"usedTime", "1800"},
                {"data[11][]", "1"},     {"data[12][0]", "0"},     {"data[12][1]", "2"}, {"data[13][0]", "2"},
                {"data[14][0]", "北京"}, {"data[14][1]", ""},      {"data[15][]", "1"},  {"data[16][]", "x<y"},
                {"data[171][]", "0"},    {"data[172][0]", "花"}};
    }
};

// Follows one result from opening to marking: the open count goes from 1 to 0 on the hand-in, and
// the marks are then fetched by the same id, which stays readable after closing.
TEST_F(ExamSchoolChecks, AGoodPaperIsJudgedAndClosesItsResult) {
    const QString id = openResult();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(server_.examSchool().openResultCount(), 1u);
    const netapitest::Outcome finished = post(QStringLiteral("Testpaper/finishTestpaper"), kStudentToken, goodPaperForm(id));
    EXPECT_FALSE(finished.error);
    EXPECT_EQ(finished.result, QJsonValue(true));
    EXPECT_EQ(server_.examSchool().openResultCount(), 0u);
    // A closed result takes no second hand-in.
    const netapitest::Outcome again = post(QStringLiteral("Testpaper/finishTestpaper"), kStudentToken, goodPaperForm(id));
    // Fatal on purpose: the error is an optional, and the next line dereferences it.
    ASSERT_TRUE(again.error);
    EXPECT_EQ(again.error->code(), demo::ExamSchool::kErrorNoOpenResult);

    netapitest::Outcome result;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(QStringLiteral("Testpaper/getTestpaperResult"), kStudentToken,
                                                            {{"id", id}}, TLNetAPIClient::POST, result.callback());
    ASSERT_TRUE(result.wait());
    const QJsonObject paperResult = result.result.toObject().value("paperResult").toObject();
    EXPECT_EQ(str(paperResult.value("status").toString()), "reviewing");
    // Right: 11, 12, 15, 171, 172; 13 and 14 partly; the essay waits.
    EXPECT_EQ(str(paperResult.value("rightItemCount").toString()), "5");
    const QJsonObject fill = result.result.toObject().value("accuracy").toObject().value("fill").toObject();
    EXPECT_EQ(fill.value("partRight").toDouble(), 1);
    // The material's two sub-questions, 171 and 172, are counted here, and they also make up two
    // of the five right items above.
    const QJsonObject material = result.result.toObject().value("accuracy").toObject().value("material").toObject();
    EXPECT_EQ(material.value("all").toDouble(), 2);
    EXPECT_EQ(material.value("right").toDouble(), 2);
}

TEST_F(ExamSchoolChecks, ABadPaperFormNamesItsFieldAndTheResultStaysOpen) {
    const QString id = openResult();
    ASSERT_FALSE(id.isEmpty());
    // One changed field per row, with the error code and the field name expected back. The
    // question rows cover an unknown id, a key in the wrong style for the question (data[11][0]
    // against data[12][]), an index past the last blank, and a value that is out of range or a
    // letter where a number is due. An unknown result id is the one row with the code for no open
    // result.
    const struct {
        const char* field;
        const char* value;
        int code;
        const char* named;
    } cases[] = {
        {"targetType", "course", demo::ExamSchool::kErrorBadField, "targetType"},
        {"targetId", "602", demo::ExamSchool::kErrorBadField, "targetId"},
        {"usedTime", "1801", demo::ExamSchool::kErrorBadField, "usedTime"},
        {"usedTime", "12.5", demo::ExamSchool::kErrorBadField, "usedTime"},
        {"usedTime", "-1", demo::ExamSchool::kErrorBadField, "usedTime"},
        {"usedTime", "", demo::ExamSchool::kErrorBadField, "usedTime"},
        {"id", "999999", demo::ExamSchool::kErrorNoOpenResult, "id"},
        {"comment", "x", demo::ExamSchool::kErrorBadField, "comment"},
        {"data[99][]", "1", demo::ExamSchool::kErrorBadField, "data[99][]"},
        {"data[11][answer][]", "1", demo::ExamSchool::kErrorBadField, "data[11][answer][]"},
        {"data[11][0]", "1", demo::ExamSchool::kErrorBadField, "data[11][0]"},
        {"data[11][]", "4", demo::ExamSchool::kErrorBadField, "data[11][]"},
        {"data[11][]", "B", demo::ExamSchool::kErrorBadField, "data[11][]"},
        {"data[12][]", "1", demo::ExamSchool::kErrorBadField, "data[12][]"},
        {"data[12][4]", "1", demo::ExamSchool::kErrorBadField, "data[12][4]"},
        {"data[14][2]", "x", demo::ExamSchool::kErrorBadField, "data[14][2]"},
        {"data[15][]", "2", demo::ExamSchool::kErrorBadField, "data[15][]"},
        {"data[17][]", "1", demo::ExamSchool::kErrorBadField, "data[17][]"},
    };
    for (const auto& c : cases) {
        QVariantMap form = goodPaperForm(id);
        // Inserting replaces a field the good form already has, such as usedTime, and adds one it
        // lacks, such as comment. The form is rebuilt for each row, so there is exactly one thing
        // wrong with it.
        form.insert(QString::fromUtf8(c.field), QString::fromUtf8(c.value));
        const netapitest::Outcome outcome = post(QStringLiteral("Testpaper/finishTestpaper"), kStudentToken, form);
        ASSERT_TRUE(outcome.error) << c.field << "=" << c.value;
        EXPECT_EQ(outcome.error->code(), c.code) << c.field << "=" << c.value;
        EXPECT_EQ(str(outcome.error->userInfo().value("message").toString()), c.named) << c.field;
        // A refusal must not use up the attempt. The later rows rely on this too, since they hand
        // in against the same id.
        EXPECT_EQ(server_.examSchool().openResultCount(), 1u) << c.field;
    }
    // Without the user's token nothing is taken either.
    const netapitest::Outcome anonymous = post(QStringLiteral("Testpaper/finishTestpaper"), QString(), goodPaperForm(id));
    ASSERT_TRUE(anonymous.error);
    EXPECT_EQ(anonymous.error->code(), demo::ExamSchool::kErrorNotLoggedIn);
    EXPECT_EQ(server_.examSchool().openResultCount(), 1u);
    // The form still goes in after all that.
    EXPECT_EQ(post(QStringLiteral("Testpaper/finishTestpaper"), kStudentToken, goodPaperForm(id)).result, QJsonValue(true));
}

// The attempt is opened for lesson 777 while the good form names 601. The form is refused over
// targetId, and correcting that one field is enough for the same id to be accepted.
TEST_F(ExamSchoolChecks, AnAttemptBelongsToItsLesson) {
    const QString id = openResult(QStringLiteral("777"));
    QVariantMap form = goodPaperForm(id);
    const netapitest::Outcome wrongLesson = post(QStringLiteral("Testpaper/finishTestpaper"), kStudentToken, form);
    ASSERT_TRUE(wrongLesson.error);
    EXPECT_EQ(str(wrongLesson.error->userInfo().value("message").toString()), "targetId");
    form.insert("targetId", "777");
    EXPECT_EQ(post(QStringLiteral("Testpaper/finishTestpaper"), kStudentToken, form).result, QJsonValue(true));
}

TEST_F(ExamSchoolChecks, HomeworkAndExercisesTakeKeysInTheirOwnStyle) {
    // Homework keys end in data[4001][], exercise keys carry an extra [answer] part, and each path
    // refuses the other's style. The taken rows answer a single question, so a partial hand-in is
    // fine, and homework 401 is accepted more than once.
    const struct {
        const char* path;
        const char* key;
        const char* value;
        bool taken;
    } cases[] = {
        {"homework_results/401", "data[4001][]", "1", true},
        {"homework_results/401", "data[4001][answer][]", "1", false},
        {"homework_results/401", "data[4004][1]", "4", true},
        {"homework_results/401", "data[4004][2]", "4", false},
        {"homework_results/401", "data[4005][]", "yes", false},
        {"homework_results/401", "data[5001][]", "1", false},
        {"homework_results/401", "data[4007][]", "1", false},
        {"exercise_results/402", "data[5001][answer][]", "1", true},
        {"exercise_results/402", "data[5002][answer][1]", "3", true},
        {"exercise_results/402", "data[5001][]", "1", false},
        {"exercise_results/402", "data[5071][answer][]", "3", false},
    };
    for (const auto& c : cases) {
        const netapitest::Outcome outcome = post(QString::fromLatin1(c.path), kStudentToken,
                                                 {{QString::fromLatin1(c.key), QString::fromUtf8(c.value)}}, true);
        EXPECT_EQ(!outcome.error, c.taken) << c.path << " " << c.key << "=" << c.value;
        // The expectation above does not stop the test, so the error is checked again before it is
        // dereferenced.
        if (!c.taken && outcome.error) {
            EXPECT_EQ(outcome.error->code(), demo::ExamSchool::kErrorBadField);
            EXPECT_EQ(str(outcome.error->userInfo().value("message").toString()), c.key);
        }
    }
    const netapitest::Outcome anonymous =
        post(QStringLiteral("homework_results/401"), QString(), {{"data[4001][]", "1"}}, true);
    EXPECT_TRUE(anonymous.error);
    // An empty form is a hand-in without answers.
    const netapitest::Outcome empty = post(QStringLiteral("exercise_results/402"), kStudentToken, {}, true);
    EXPECT_FALSE(empty.error);
    EXPECT_EQ(str(empty.result.toObject().value("status").toString()), "reviewing");
}

TEST_F(ExamSchoolChecks, ThePictureOfTheStemsIsServed) {
    netapitest::Outcome info;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(QStringLiteral("Lesson/getTestpaperInfo"), kStudentToken,
                                                            {{"testId", "301"}}, TLNetAPIClient::POST, info.callback());
    ASSERT_TRUE(info.wait());
    bool found = false;
    netapitest::Outcome paper;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Testpaper/doTestpaper"), kStudentToken, {{"testId", "301"}, {"targetType", "lesson"}, {"targetId", "601"}},
        TLNetAPIClient::POST, paper.callback());
    ASSERT_TRUE(paper.wait());
    const QJsonArray determine = paper.result.toObject().value("items").toObject().value("determine").toArray();
    // Fatal, since the next statement reads element 0.
    ASSERT_EQ(determine.size(), 1);
    found = determine[0].toObject().value("question").toObject().value("stem").toString().contains(
        QString::fromLatin1(demo::ExamSchool::kPicturePath));
    EXPECT_TRUE(found);

    // The picture is fetched with a plain HTTP client and not the API client, because the reply is
    // image data and not JSON. The first character of the path is cut off to make it relative to
    // the server's base url.
    os::net::HttpClient client(server_.url());
    std::optional<os::net::Response> response;
    client.request(os::net::Method::Get, QString::fromLatin1(demo::ExamSchool::kPicturePath).mid(1), {},
                   [&response](os::net::Response r, std::optional<os::Error>) { response = std::move(r); });
    ASSERT_TRUE(tltest::waitUntil([&] { return response.has_value(); }, 10000));
    // Data that cannot be decoded gives a null image of size 0 by 0, so the size check also
    // catches a failed download.
    const QImage picture = QImage::fromData(response->body);
    EXPECT_EQ(picture.size(), QSize(600, 300));
}

}  // namespace
