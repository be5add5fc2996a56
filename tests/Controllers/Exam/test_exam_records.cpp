/*
 * Checks how the school's JSON is mapped to exam and homework records, and how the static request
 * functions fetch those records. The mapping tests pass literal JSON to modelFromJSON and need no
 * server. The request tests go through the shared client to server_, then compare what the
 * callback received with what the server recorded. RecordOutcome links the two sides: its callback
 * fills it, so a test has to wait before it reads the record. The user token is put in the shared
 * config before each request test, because some requests take no token argument. Tests that read
 * answers back hand them in first, since the school starts without a result.
 */
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Exam/TLDescriptionData.h"
#include "Controllers/Exam/TLHEContentData.h"
#include "Controllers/Exam/TLHomeworkResult.h"
#include "Controllers/Exam/TLPaperResultsData.h"
#include "Controllers/Exam/TLTPContentData.h"
#include "Controllers/Exam/TLTPInfoData.h"
#include "demo/Accounts.h"
#include "os/ui/Animation.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "tests/Helpers/test_netapiclient_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using netapitest::json;
using tltest::str;

const QString kToken = QString::fromLatin1(demo::Accounts::kStudentToken);

// What one record request's callback received.
template <class T>
struct RecordOutcome {
    // A count and not a flag, so that tests can tell exactly one call from several, and also check
    // that no call came.
    int calls = 0;
    std::shared_ptr<T> record;
    std::optional<os::Error> error;
    // The lambda captures this, so the outcome has to stay in place and outlive the request. A
    // second call would overwrite record and error, and only calls would show it.
    std::function<void(std::shared_ptr<T>, std::optional<os::Error>)> callback() {
        return [this](std::shared_ptr<T> r, std::optional<os::Error> e) {
            ++calls;
            record = std::move(r);
            error = std::move(e);
        };
    }
    // For requests whose callback takes a record alone. error stays empty here even when the
    // request fails, so only calls and record say anything.
    std::function<void(std::shared_ptr<T>)> recordOnly() {
        return [this](std::shared_ptr<T> r) {
            ++calls;
            record = std::move(r);
        };
    }
    // Returns true as soon as the first call has arrived, or false when the limit of 10000 runs
    // out. A later second call goes unseen, which is why tests for "once" settle before they read
    // calls.
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 10000); }
};

std::string formValue(const demo::RecordedRequest& request, const char* name) { return request.formValue(name); }

// ---- Mapping --------------------------------------------------------------

TEST(TestpaperMapping, AGroupDropsWhatIsNoObjectAndKeepsTheOrder) {
    // Six entries go in and three come out: 5, "x" and null are skipped without failing the whole
    // list. Ids may be numbers or text, and both are read as text.
    const auto items = TLTPItemsData::modelFromJSON(
        json(R"({"choice": [{"questionId": 1}, 5, "x", {"questionId": "2"}, null, {"questionId": 3}],)"
             R"( "single_choice": [], "essay": "not a list"})"));
    ASSERT_TRUE(items);
    // Asserted, not just expected, because the lines below index the list up to 2.
    ASSERT_EQ(items->choice.size(), 3);
    EXPECT_EQ(str(items->choice[0]->questionId), "1");
    EXPECT_EQ(str(items->choice[1]->questionId), "2");
    EXPECT_EQ(str(items->choice[2]->questionId), "3");
    // Left out or not a list: no questions of that kind.
    EXPECT_TRUE(items->fill.isEmpty());
    EXPECT_TRUE(items->essay.isEmpty());
    EXPECT_TRUE(items->singleChoice.isEmpty());
    // Comparing addresses proves that groupOfKind hands out the member itself and not a copy of
    // it.
    EXPECT_EQ(&items->groupOfKind(QStringLiteral("choice")), &items->choice);
    // A kind name that the JSON does not have gives an empty group, so a caller can loop over it
    // without a check.
    EXPECT_TRUE(items->groupOfKind(QStringLiteral("matching")).isEmpty());
}

// The reply has two "items" objects: the one inside "testpaper" holds counts per kind, the outer
// one holds the questions. Only the outer one may fill groups, so mixing them up would break the
// checks on either side.
TEST(TestpaperMapping, TheContentsPaperReadsThroughItsWrapperAndKeepsNoItems) {
    std::optional<os::Error> error;
    const auto content = TLTPContentData::modelFromJSON(
        json(R"({"testpaper": {"id": 301, "name": "测验", "limitedTime": 30, "items": {"choice": 2},)"
             R"(   "metas": {"question_type_seq": ["choice", "fill"], "missScore": {"choice": 1}}},)"
             R"( "testpaperResult": {"id": 77, "status": "doing", "usedTime": 0},)"
             R"( "items": {"material": [{"questionId": 17, "questionType": "material", "id": 917,)"
             R"(   "items": [{"questionId": 171, "parentId": "17", "question": {"id": 171, "metas": ["a", 2],)"
             R"(     "answer": [0], "testResult": {"answer": ["1"], "status": "wrong", "id": 5}}}]}]}})"),
        &error);
    ASSERT_TRUE(content) << (error ? str(error->localizedDescription()) : "");
    ASSERT_TRUE(content->testpaper);
    EXPECT_EQ(str(content->testpaper->testpaperIdentifier), "301");
    EXPECT_EQ(str(content->testpaper->name), "测验");
    EXPECT_EQ(str(content->testpaper->limitedTime), "30");
    // The input says {"choice": 2} at this place. A count is not a list of questions, and the
    // paper has to map without an error all the same.
    EXPECT_TRUE(content->testpaper->items.isEmpty());
    ASSERT_TRUE(content->testpaper->metas);
    EXPECT_EQ(content->testpaper->metas->questionTypeSeq, (QStringList{"choice", "fill"}));
    EXPECT_EQ(content->testpaper->metas->missScore.value(QStringLiteral("choice")).toInt(), 1);
    ASSERT_TRUE(content->testpaperResult);
    EXPECT_EQ(str(content->testpaperResult->testpaperResultIdentifier), "77");
    ASSERT_TRUE(content->items);
    ASSERT_EQ(content->items->material.size(), 1);
    const auto& material = content->items->material[0];
    // The item has two ids: "id" 917 becomes materialIdentifier, while "questionId" is 17. The
    // sub-question's parentId below refers to 17, not to 917.
    EXPECT_EQ(str(material->materialIdentifier), "917");
    ASSERT_EQ(material->items.size(), 1);
    const auto& sub = material->items[0];
    EXPECT_EQ(str(sub->parentId), "17");
    ASSERT_TRUE(sub->question);
    // Lists of mixed values come out as text throughout: ["a", 2] becomes "a", "2", and the answer
    // [0] below becomes "0".
    EXPECT_EQ(sub->question->metas, (QStringList{"a", "2"}));
    EXPECT_EQ(sub->question->answer, (QStringList{"0"}));
    ASSERT_TRUE(sub->question->testResult);
    // The question's own answer is 0 and the one given is 1, with status wrong. Different values
    // in the two lists show that neither is read in place of the other.
    EXPECT_EQ(sub->question->testResult->answer, (QStringList{"1"}));
    EXPECT_EQ(str(sub->question->testResult->testResultIdentifier), "5");
}

// Unlike the contents record, this one has no nested paper: the fields under "testpaper" land on
// the record itself. Its items are a map from kind to count, taken from beside the paper, so
// "fill" gives 2 and not a group of questions.
TEST(TestpaperMapping, TheInfoRecordKeepsTheCountsOfItsKinds) {
    const auto info = TLTPInfoData::modelFromJSON(
        json(R"({"testpaper": {"id": "9", "description": "<p>d</p>", "passedScore": 60}, "items": {"fill": 2}})"));
    ASSERT_TRUE(info);
    EXPECT_EQ(str(info->testpaperIdentifier), "9");
    EXPECT_EQ(str(info->testpaperDescription), "<p>d</p>");
    EXPECT_EQ(str(info->passedScore), "60");
    EXPECT_EQ(info->items.value(QStringLiteral("fill")).toInt(), 2);
    // Without "metas" in the reply the pointer stays null, so readers must test it before use.
    EXPECT_FALSE(info->metas);
}

// The same parent is written once as the number 7 and once as the text "7", and the answers once
// as [2] and once as ["1"]. The checks on the first sub-question prove that the number forms
// become text.
TEST(HomeworkMapping, AMaterialsSubQuestionsCarryTheirOwnResults) {
    const auto content = TLHEContentData::modelFromJSON(
        json(R"({"id": 401, "description": "<p>x</p>", "items": [{"id": 7, "type": "material", "items": [)"
             R"(  {"id": 71, "type": "single_choice", "parentId": 7, "answer": [2], "result": {"id": 1, "status": "right", "answer": [2]}},)"
             R"(  {"id": 72, "type": "determine", "parentId": "7", "answer": ["1"]}]}]})"));
    ASSERT_TRUE(content);
    EXPECT_EQ(str(content->Id), "401");
    EXPECT_EQ(str(content->descriptionText), "<p>x</p>");
    ASSERT_EQ(content->items.size(), 1);
    ASSERT_EQ(content->items[0]->items.size(), 2);
    const auto& first = content->items[0]->items[0];
    EXPECT_EQ(str(first->parentId), "7");
    EXPECT_EQ(first->answer, (QStringList{"2"}));
    ASSERT_TRUE(first->result);
    EXPECT_EQ(str(first->result->resultId), "1");
    EXPECT_EQ(str(first->result->status), "right");
    // The second sub-question came without a "result" and has none, even though its sibling does:
    // results are not shared within a material.
    EXPECT_FALSE(content->items[0]->items[1]->result);
}

// The comparison is exact in case and length. "Right" fails on its capital, "right " on the
// trailing blank, and "partRight" does not count as right although it contains the word.
TEST(HomeworkMapping, AnItemIsRightOnlyWhenItsStatusIsExactlyRight) {
    const struct {
        const char* status;
        bool right;
    } cases[] = {{"right", true}, {"Right", false}, {"partRight", false}, {"", false}, {"right ", false}};
    for (const auto& c : cases) {
        // The status is pasted into the JSON as it stands, so a new case must not contain a quote
        // or a backslash.
        const auto item = TLHomeworkItem::modelFromJSON(
            json((std::string(R"({"status": ")") + c.status + "\"}").c_str()));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->isRight(), c.right) << c.status;
    }
}

// ---- Requests against the demo school ------------------------------------------

class ExamRecordRequests : public netapitest::NetAPIClientTest {
protected:
    // Requests without a token argument send the token stored here, and their tests look for it in
    // the X-AUTH-TOKEN header.
    void SetUp() override {
        netapitest::NetAPIClientTest::SetUp();
        TLConfig::sharedConfig()->setUserToken(kToken);
    }

    // A paper result handed in through the school's own route.
    QString finishedPaperResult() {
        // Works in two steps: opening paper 301 creates a result and gives its id, and finishing
        // then posts the answers under that id. The checks are EXPECTs because gtest's ASSERT
        // macros return nothing and cannot be used in a function that returns a value. Callers
        // must therefore test the returned id for being empty.
        RecordOutcome<TLTPContentData> opened;
        TLTPContentData::requestTPContentDataByParameters(
            {{"testId", "301"}, {"targetType", "lesson"}, {"targetId", "601"}}, kToken, opened.callback());
        EXPECT_TRUE(opened.wait());
        // EXPECT does not stop the function, so a failed opening has to leave here before the null
        // record is followed.
        if (!opened.record || !opened.record->testpaperResult)
            return {};
        const QString id = opened.record->testpaperResult->testpaperResultIdentifier;
        netapitest::Outcome finished;
        // Each answer is keyed by its question id. The test that reads this result expects one
        // right single choice, one partly right choice and one wrong determine, so changing a
        // value here changes those counts.
        TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
            QStringLiteral("Testpaper/finishTestpaper"), kToken,
            {{"id", id}, {"targetType", "lesson"}, {"targetId", "601"}, {"usedTime", "60"},
             {"data[11][]", "1"}, {"data[12][0]", "0"}, {"data[15][]", "0"}},
            TLNetAPIClient::POST, finished.callback());
        // The id is returned even when handing in failed. The failure is already noted by then,
        // and the calling test goes on.
        EXPECT_TRUE(finished.wait());
        EXPECT_FALSE(finished.error);
        return id;
    }

    // Posts answers and waits for the reply, so that a result exists before the caller asks for
    // it. A failed ASSERT in here leaves only this helper: the calling test is marked as failed
    // but keeps running.
    void handIn(const QString& path, const QVariantMap& form) {
        netapitest::Outcome outcome;
        TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(path, kToken, form, TLNetAPIClient::POST,
                                                                   outcome.callback());
        ASSERT_TRUE(outcome.wait());
        ASSERT_FALSE(outcome.error) << str(outcome.error->localizedDescription());
    }
};

TEST_F(ExamRecordRequests, TheTestpaperSummaryIsPostedWithItsTestId) {
    RecordOutcome<TLTPInfoData> outcome;
    TLTPInfoData::requestTestpaperInfoDataByTestId(QStringLiteral("301"), kToken, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.record) << (outcome.error ? str(outcome.error->localizedDescription()) : "");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(str(outcome.record->testpaperIdentifier), "301");
    EXPECT_EQ(str(outcome.record->name), "第一单元测验");
    EXPECT_EQ(str(outcome.record->limitedTime), "30");
    // The summary carries a number for each kind, so the value is read with toInt. The questions
    // themselves come with the contents requests.
    EXPECT_EQ(outcome.record->items.value(QStringLiteral("single_choice")).toInt(), 1);
    EXPECT_EQ(outcome.record->items.value(QStringLiteral("material")).toInt(), 1);
    ASSERT_TRUE(outcome.record->metas);
    EXPECT_EQ(outcome.record->metas->questionTypeSeq.size(), 7);

    const auto requests = server_.requestsTo("POST", "/mapi_v2/Lesson/getTestpaperInfo");
    ASSERT_EQ(requests.size(), 1u);
    // Compares the whole form, so one extra field would fail the test. The token belongs in the
    // header, as the next check shows.
    EXPECT_EQ(requests[0].form, (demo::NameValueList{{"testId", "301"}}));
    EXPECT_EQ(requests[0].header("token"), kToken.toStdString());
}

// Both functions have the same signature, so a table of function pointers runs the same checks
// over doing and redoing. An overload or a changed parameter list would stop the table from
// compiling.
TEST_F(ExamRecordRequests, DoAndRedoEachOpenAResultAndSendTheCallersForm) {
    using Request = void (*)(const QVariantMap&, const QString&, TLTPContentCallback);
    const struct {
        Request request;
        const char* path;
    } cases[] = {
        {&TLTPContentData::requestTPContentDataByParameters, "/mapi_v2/Testpaper/doTestpaper"},
        {&TLTPContentData::requestTPRedoContentDataByParameters, "/mapi_v2/Testpaper/reDoTestpaper"},
    };
    // Gathered across the loop so that the two ids can be compared after it.
    QStringList resultIds;
    for (const auto& c : cases) {
        RecordOutcome<TLTPContentData> outcome;
        c.request({{"testId", "301"}, {"targetType", "lesson"}, {"targetId", "601"}}, kToken, outcome.callback());
        ASSERT_TRUE(outcome.wait()) << c.path;
        ASSERT_TRUE(outcome.record) << c.path;
        ASSERT_TRUE(outcome.record->testpaperResult);
        resultIds.append(outcome.record->testpaperResult->testpaperResultIdentifier);
        ASSERT_TRUE(outcome.record->items);
        EXPECT_EQ(outcome.record->items->singleChoice.size(), 1);
        ASSERT_EQ(outcome.record->items->material.size(), 1);
        EXPECT_EQ(outcome.record->items->material[0]->items.size(), 2);
        ASSERT_TRUE(outcome.record->testpaper);
        EXPECT_EQ(str(outcome.record->testpaper->name), "第一单元测验");
        EXPECT_TRUE(outcome.record->testpaper->items.isEmpty());

        const auto requests = server_.requestsTo("POST", c.path);
        // Holds without clearing the server's record between the cases, because each case has a
        // path of its own.
        ASSERT_EQ(requests.size(), 1u) << c.path;
        EXPECT_EQ(formValue(requests[0], "testId"), "301");
        EXPECT_EQ(formValue(requests[0], "targetType"), "lesson");
        EXPECT_EQ(formValue(requests[0], "targetId"), "601");
        EXPECT_EQ(requests[0].header("token"), kToken.toStdString());
    }
    // Redoing opens a second result beside the first and does not reuse it: two are open, and
    // their ids differ. Both indexes exist here, since a failed ASSERT in the loop would have
    // ended the test.
    EXPECT_EQ(server_.examSchool().openResultCount(), 2u);
    EXPECT_NE(resultIds[0], resultIds[1]);
}

TEST_F(ExamRecordRequests, TheShownPaperAndTheResultCarryTheJudgedAnswers) {
    const QString resultId = finishedPaperResult();
    ASSERT_FALSE(resultId.isEmpty());

    RecordOutcome<TLTPContentData> shown;
    // "id" is the paper's id here, 301. The result request further down uses the same field name
    // for the id of the result, so the two must not be swapped.
    TLTPContentData::requestTPShowContentDataByParameters({{"id", "301"}, {"targetType", "lesson"}, {"targetId", "601"}},
                                                          kToken, shown.callback());
    ASSERT_TRUE(shown.wait());
    ASSERT_TRUE(shown.record && shown.record->items);
    ASSERT_EQ(shown.record->items->singleChoice.size(), 1);
    // A reference into the record held by shown, valid only as long as that record is.
    const auto& single = shown.record->items->singleChoice[0]->question;
    ASSERT_TRUE(single && single->testResult);
    EXPECT_EQ(str(single->testResult->status), "right");
    EXPECT_EQ(single->testResult->answer, (QStringList{"1"}));
    const auto shownRequests = server_.requestsTo("POST", "/mapi_v2/Testpaper/showTestpaper");
    ASSERT_EQ(shownRequests.size(), 1u);
    EXPECT_EQ(formValue(shownRequests[0], "id"), "301");

    RecordOutcome<TLPaperResultsData> result;
    TLPaperResultsData::requestPaperResultsDataByParameters({{"id", resultId}}, kToken, result.callback());
    ASSERT_TRUE(result.wait());
    ASSERT_TRUE(result.record) << (result.error ? str(result.error->localizedDescription()) : "");
    ASSERT_TRUE(result.record->paperResult);
    // Ties the reply to the result that finishedPaperResult handed in. The 60 checked below is the
    // usedTime it posted.
    EXPECT_EQ(str(result.record->paperResult->testpaperResultIdentifier), resultId.toStdString());
    // The paper has an essay: it waits for the teacher.
    EXPECT_EQ(str(result.record->paperResult->status), "reviewing");
    EXPECT_EQ(str(result.record->paperResult->usedTime), "60");
    ASSERT_TRUE(result.record->testpaper);
    EXPECT_EQ(str(result.record->testpaper->name), "第一单元测验");
    ASSERT_TRUE(result.record->accuracy);
    // The accuracy of a kind may be missing, so it is asserted before its counts are read. The
    // paper has one single choice question, answered correctly, which gives right 1 of all 1.
    const auto single_ = result.record->accuracy->accuracyOfKind(QStringLiteral("single_choice"));
    ASSERT_TRUE(single_);
    EXPECT_EQ(single_->right, 1);
    EXPECT_EQ(single_->all, 1);
    const auto choice = result.record->accuracy->accuracyOfKind(QStringLiteral("choice"));
    ASSERT_TRUE(choice);
    // A partly right answer has a count of its own.
    EXPECT_EQ(choice->partRight, 1);
    const auto determine = result.record->accuracy->accuracyOfKind(QStringLiteral("determine"));
    ASSERT_TRUE(determine);
    EXPECT_EQ(determine->wrong, 1);
    EXPECT_TRUE(result.record->favorites.isEmpty());
    const auto resultRequests = server_.requestsTo("POST", "/mapi_v2/Testpaper/getTestpaperResult");
    ASSERT_EQ(resultRequests.size(), 1u);
    EXPECT_EQ(resultRequests[0].form, (demo::NameValueList{{"id", resultId.toStdString()}}));
}

TEST_F(ExamRecordRequests, AFailedTestpaperRequestGivesNoRecordAndTheRequestsError) {
    // One list can hold all five requests because a shared_ptr to a derived record converts to a
    // shared_ptr to TLBaseModel, so a callback for the base type is accepted wherever the derived
    // one is asked for. That lets RecordOutcome<TLBaseModel> serve each of them.
    const std::vector<std::function<void(std::function<void(std::shared_ptr<TLBaseModel>, std::optional<os::Error>)>)>>
        requests = {
            [](auto cb) { TLTPInfoData::requestTestpaperInfoDataByTestId("301", kToken, cb); },
            [](auto cb) { TLTPContentData::requestTPContentDataByParameters({{"testId", "301"}}, kToken, cb); },
            [](auto cb) { TLTPContentData::requestTPRedoContentDataByParameters({{"testId", "301"}}, kToken, cb); },
            [](auto cb) { TLTPContentData::requestTPShowContentDataByParameters({{"id", "301"}}, kToken, cb); },
            [](auto cb) { TLPaperResultsData::requestPaperResultsDataByParameters({{"id", "1"}}, kToken, cb); },
        };
    // Each path called by the list above needs its entry here. A request added to the list alone
    // would not get the error reply that the loop expects.
    for (const char* path : {"/mapi_v2/Lesson/getTestpaperInfo", "/mapi_v2/Testpaper/doTestpaper",
                             "/mapi_v2/Testpaper/reDoTestpaper", "/mapi_v2/Testpaper/showTestpaper",
                             "/mapi_v2/Testpaper/getTestpaperResult"})
        server_.setReply("POST", path, demo::Reply::error(321, "试卷已关闭"));
    for (size_t i = 0; i < requests.size(); ++i) {
        RecordOutcome<TLBaseModel> outcome;
        requests[i](outcome.callback());
        ASSERT_TRUE(outcome.wait()) << i;
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.record) << i;
        ASSERT_TRUE(outcome.error) << i;
        // The code and the message set in the reply both have to reach the caller unchanged, the
        // message under the "message" key of userInfo.
        EXPECT_EQ(outcome.error->code(), 321) << i;
        EXPECT_EQ(str(outcome.error->userInfo().value(QStringLiteral("message")).toString()), "试卷已关闭") << i;
    }
}

TEST_F(ExamRecordRequests, AReplyThatDoesNotMapGivesTheMappersError) {
    // The request itself succeeds with status 200 and valid JSON. It is the number 5, where metas
    // should be an object, that makes the mapping fail, and the caller has to hear of it as an
    // error.
    server_.setReply("POST", "/mapi_v2/Lesson/getTestpaperInfo", 200, R"({"testpaper": {"metas": 5}})");
    RecordOutcome<TLTPInfoData> outcome;
    TLTPInfoData::requestTestpaperInfoDataByTestId(QStringLiteral("301"), kToken, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.record);
    EXPECT_TRUE(outcome.error);
}

// Type 0 reads a homework. Type 1 reads an exercise, and so does 7, a value with no meaning of its
// own: what is not 0 falls to the exercise path.
TEST_F(ExamRecordRequests, DescriptionsAreReadByKindAndId) {
    const struct {
        unsigned type;
        const char* path;
        const char* id;
    } cases[] = {{0, "/api/homework/401", "401"}, {1, "/api/exercise/402", "402"}, {7, "/api/exercise/402", "402"}};
    for (const auto& c : cases) {
        // The cases for types 1 and 7 share the path /api/exercise/402. Without clearing, the last
        // case would find two requests where one is expected.
        server_.clearRequests();
        RecordOutcome<TLDescriptionData> outcome;
        // This token differs from the one in the shared config, so the header check below proves
        // that the argument is sent and not the stored token.
        TLDescriptionData::requestHomeworkAndExerciseInfoByLessonId(QString::fromLatin1(c.id), c.type,
                                                                    QStringLiteral("given-token"), outcome.callback());
        ASSERT_TRUE(outcome.wait()) << c.type;
        ASSERT_TRUE(outcome.record) << c.type;
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(str(outcome.record->Id), c.id);
        EXPECT_EQ(str(outcome.record->lessonId), "601");
        EXPECT_EQ(str(outcome.record->courseTitle), "示例课程");
        const auto requests = server_.requestsTo("GET", c.path);
        ASSERT_EQ(requests.size(), 1u) << c.path;
        // The id in the path is the homework's or exercise's own, so no query is needed. The
        // second generation puts a lesson id there and has to say so.
        EXPECT_TRUE(requests[0].rawQuery.empty());
        EXPECT_EQ(requests[0].header("X-AUTH-TOKEN"), "given-token");
    }
    RecordOutcome<TLDescriptionData> missing;
    // An id the school does not know ends in a call with an error and no record.
    TLDescriptionData::requestHomeworkAndExerciseInfoByLessonId(QStringLiteral("999"), 0, kToken, missing.callback());
    ASSERT_TRUE(missing.wait());
    EXPECT_FALSE(missing.record);
    EXPECT_TRUE(missing.error);
}

// The path takes lesson id 601 and the record comes back with its own id, 401 or 402. Only the
// query _idType=lesson marks the number as a lesson's. The call has no token argument, so the
// token from the shared config is expected.
TEST_F(ExamRecordRequests, TheSecondGenerationReadsDescriptionsByLesson) {
    const struct {
        unsigned type;
        const char* path;
        const char* id;
    } cases[] = {{0, "/api/homework/601", "401"}, {1, "/api/exercise/601", "402"}};
    for (const auto& c : cases) {
        RecordOutcome<V9TLDescriptionData> outcome;
        V9TLDescriptionData::requestHomeworkAndExerciseIntroductByLessonId(QStringLiteral("601"), c.type,
                                                                          outcome.callback());
        ASSERT_TRUE(outcome.wait());
        ASSERT_TRUE(outcome.record) << c.path;
        EXPECT_EQ(str(outcome.record->Id), c.id);
        const auto requests = server_.requestsTo("GET", c.path);
        ASSERT_EQ(requests.size(), 1u) << c.path;
        EXPECT_EQ(requests[0].rawQuery, "_idType=lesson");
        EXPECT_EQ(requests[0].header("X-AUTH-TOKEN"), kToken.toStdString());
    }
    // No homework for lesson 42: no record, and the request's error.
    RecordOutcome<V9TLDescriptionData> none;
    V9TLDescriptionData::requestHomeworkAndExerciseIntroductByLessonId(QStringLiteral("42"), 0, none.callback());
    ASSERT_TRUE(none.wait());
    EXPECT_FALSE(none.record);
    EXPECT_TRUE(none.error);
    // The failed lookup must have asked by lesson too. Otherwise the missing record could come
    // from a wrong query.
    const auto lesson42 = server_.requestsTo("GET", "/api/homework/42");
    ASSERT_EQ(lesson42.size(), 1u);
    EXPECT_EQ(lesson42[0].rawQuery, "_idType=lesson");
}

// Three outcomes are possible for a caller: a record, an error, or neither. A list, a text or a
// number is a mapping error, while null and {} mean that there is no description. Code that takes
// a missing error for success would then follow a null record.
TEST_F(ExamRecordRequests, ASecondGenerationReplyThatDoesNotMapIsAnErrorAndAnEmptyOneIsNone) {
    const struct {
        const char* name;
        const char* body;
        bool error;
    } cases[] = {
        {"a list", R"([{"id": "401"}])", true},
        {"a text", R"("homework")", true},
        {"a number", "401", true},
        {"null", "null", false},
        {"an empty object", "{}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because the path stays the same and only the body changes. The
        // bodies are raw JSON, which is why the text case carries its own quotes.
        server_.setReply("GET", "/api/homework/601", 200, c.body);
        RecordOutcome<V9TLDescriptionData> outcome;
        V9TLDescriptionData::requestHomeworkAndExerciseIntroductByLessonId(QStringLiteral("601"), 0, outcome.callback());
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.record);
        // Asserted so that the error is present when its domain is read below. The domain
        // separates a reply that could not be mapped from a request that failed.
        ASSERT_EQ(outcome.error.has_value(), c.error);
        if (c.error) {
            EXPECT_EQ(outcome.error->domain(), kTLModelMappingErrorDomain);
        }
    }
}

class ExamContentRequests : public ExamRecordRequests {
protected:
    // The HUD is shared by the whole process, so it is reset before each test, or one left by an
    // earlier test could be taken for this one's. The visible key window is in place before a test
    // shows the HUD.
    void SetUp() override {
        ExamRecordRequests::SetUp();
        TLHUDView::resetSharedInstance();
        window_ = std::make_unique<os::Window>();
        window_->setRootViewController(new os::ViewController);
        window_->makeKeyAndVisible();
    }
    // Undoes SetUp in reverse: the window goes first, the events still queued are run, then the
    // HUD is reset, and the base fixture comes down last.
    void TearDown() override {
        window_.reset();
        tltest::drainEvents();
        TLHUDView::resetSharedInstance();
        ExamRecordRequests::TearDown();
    }
    bool loading() const { return TLHUDView::sharedInstance()->hud() != nullptr; }

    // Animations are off for the life of the fixture object, which gtest builds anew for each
    // test. Being declared before window_, this scope also outlasts it.
    os::AnimationsEnabledScope animationsOff_{false};
    std::unique_ptr<os::Window> window_;
};

// The caller shows the HUD and a contents request takes it down. It is shown again for each case,
// since the case before has hidden it, and is already gone once the callback has been waited for.
TEST_F(ExamContentRequests, TheContentsAreReadWithTheUsersTokenAndHideTheHUD) {
    const struct {
        void (*request)(const QString&, TLHEContentCallback);
        const char* id;
        const char* path;
    } cases[] = {{&TLHEContentData::requestContentHomeworkWithHomeworkId, "401", "/api/homework/401"},
                 {&TLHEContentData::requestContentExerciseWithExerciseId, "402", "/api/exercise/402"}};
    for (const auto& c : cases) {
        TLHUDView::showLoading();
        ASSERT_TRUE(loading());
        RecordOutcome<TLHEContentData> outcome;
        c.request(QString::fromLatin1(c.id), outcome.recordOnly());
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(loading());
        ASSERT_TRUE(outcome.record);
        EXPECT_EQ(str(outcome.record->Id), c.id);
        // Counts the top level only. The sub-questions of a material sit inside their item and are
        // not among the seven.
        EXPECT_EQ(outcome.record->items.size(), 7);
        const auto requests = server_.requestsTo("GET", c.path);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("X-AUTH-TOKEN"), kToken.toStdString());
    }
}

TEST_F(ExamContentRequests, AFailedContentRequestHidesTheHUDAndCallsNothing) {
    server_.setReply("GET", "/api/homework/401", demo::Reply::error(500, "服务器错误", 500));
    TLHUDView::showLoading();
    RecordOutcome<TLHEContentData> outcome;
    TLHEContentData::requestContentHomeworkWithHomeworkId(QStringLiteral("401"), outcome.recordOnly());
    // A failure makes no callback, so outcome.wait() would only run into its limit. The HUD going
    // away is the sign that the failure was handled, and settling afterwards gives a stray
    // callback the chance to show up.
    ASSERT_TRUE(tltest::waitUntil([this] { return !loading(); }, 10000));
    tltest::settle();
    EXPECT_EQ(outcome.calls, 0);
}

TEST_F(ExamContentRequests, AFailedResultRequestCallsNothingAndLeavesTheHUD) {
    TLHUDView::showLoading();
    RecordOutcome<TLHEContentData> outcome;
    // Nothing handed in yet: the school has no result.
    TLHEContentData::rquestResultWithHomeworkId(QStringLiteral("401"), outcome.recordOnly());
    // Neither the callback nor the HUD reacts to this failure, so the request's arrival at the
    // server is the only thing to wait for. Settling then leaves time for the reply to be handled
    // before the test checks that nothing happened.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    tltest::settle();
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_TRUE(loading());
    TLHUDView::dismiss();
}

TEST_F(ExamContentRequests, ResultsCarryTheHandedInAnswers) {
    // Answers only some of the questions. The checks at the end expect the first item right, the
    // second partly right and the first sub-question of the material right.
    handIn(QStringLiteral("homework_results/401"),
           {{"data[4001][]", "1"}, {"data[4002][0]", "0"}, {"data[4004][0]", "3"}, {"data[4071][]", "2"}});
    // Exercise answers use one more level in the field name: data[id][answer][] here against
    // data[id][] for the homework.
    handIn(QStringLiteral("exercise_results/402"), {{"data[5001][answer][]", "0"}});
    const struct {
        void (*request)(const QString&, TLHEContentCallback);
        const char* id;
        const char* path;
        const char* firstStatus;
    } cases[] = {{&TLHEContentData::rquestResultWithHomeworkId, "401", "/api/homework/401/result", "right"},
                 {&TLHEContentData::rquestResultWithExerciseId, "402", "/api/exercise/402/result", "wrong"}};
    for (const auto& c : cases) {
        // The result requests do not touch the HUD, so the test shows and dismisses it itself in
        // each round. If a request hid it, the check after the wait would fail.
        TLHUDView::showLoading();
        RecordOutcome<TLHEContentData> outcome;
        c.request(QString::fromLatin1(c.id), outcome.recordOnly());
        ASSERT_TRUE(outcome.wait());
        EXPECT_TRUE(loading()) << "the result requests leave the HUD alone";
        TLHUDView::dismiss();
        ASSERT_TRUE(outcome.record);
        ASSERT_EQ(outcome.record->items.size(), 7);
        ASSERT_TRUE(outcome.record->items[0]->result);
        EXPECT_EQ(str(outcome.record->items[0]->result->status), c.firstStatus);
        // The seventh item is the material. Its size is asserted because the next line indexes
        // into it.
        ASSERT_EQ(outcome.record->items[6]->items.size(), 2);
        EXPECT_TRUE(outcome.record->items[6]->items[0]->result);
        // One request per path holds only inside the loop, as the homework result is read a second
        // time below.
        EXPECT_EQ(server_.requestsTo("GET", c.path).size(), 1u);
    }
    RecordOutcome<TLHEContentData> homework;
    TLHEContentData::rquestResultWithHomeworkId(QStringLiteral("401"), homework.recordOnly());
    ASSERT_TRUE(homework.wait());
    EXPECT_EQ(homework.record->items[0]->result->answer, (QStringList{"1"}));
    EXPECT_EQ(str(homework.record->items[6]->items[0]->result->status), "right");
    EXPECT_EQ(str(homework.record->items[1]->result->status), "partRight");
}

TEST_F(ExamRecordRequests, TheHomeworkResultCallsBackOnceWithOrWithoutARecord) {
    // Before anything is handed in the callback still comes, with a null record. The result
    // requests of TLHEContentData stay silent in the same situation, so a caller must not treat
    // the two alike.
    RecordOutcome<TLHomeworkResult> before;
    TLHomeworkResult::requestHomeworkResultWithLessonId(QStringLiteral("601"), before.recordOnly());
    ASSERT_TRUE(before.wait());
    // wait() ends at the first call. Settling first lets a second one arrive and be counted.
    tltest::settle();
    EXPECT_EQ(before.calls, 1);
    EXPECT_FALSE(before.record);

    // The answers are posted under the homework's id, 401, while the result is read by the
    // lesson's id, 601.
    handIn(QStringLiteral("homework_results/401"), {{"data[4001][]", "1"}, {"data[4006][]", "x<y"}});
    RecordOutcome<TLHomeworkResult> after;
    TLHomeworkResult::requestHomeworkResultWithLessonId(QStringLiteral("601"), after.recordOnly());
    ASSERT_TRUE(after.wait());
    tltest::settle();
    EXPECT_EQ(after.calls, 1);
    ASSERT_TRUE(after.record);
    EXPECT_EQ(str(after.record->homeworkId), "401");
    EXPECT_EQ(str(after.record->status), "reviewing");
    EXPECT_TRUE(after.record->isHandedIn());
    // True although the status is still reviewing and one of eight items is right, so isPassed
    // does not mean that all answers were correct.
    EXPECT_TRUE(after.record->isPassed());
    EXPECT_EQ(str(after.record->rightItemCount), "1");
    // Eight items here, against seven at the top level of the same homework's contents. An index
    // into one list therefore does not fit the other.
    ASSERT_EQ(after.record->items.size(), 8);
    int rights = 0;
    // Counts with isRight and has to agree with the rightItemCount sent by the school, which is 1.
    for (const auto& item : after.record->items)
        rights += item->isRight();
    EXPECT_EQ(rights, 1);
    const auto requests = server_.requestsTo("GET", "/api/homework_results/601");
    // The two reads are the one before and the one after handing in. The POST in between is not
    // counted, so index 1 is the later read.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("X-AUTH-TOKEN"), kToken.toStdString());
}

}  // namespace
