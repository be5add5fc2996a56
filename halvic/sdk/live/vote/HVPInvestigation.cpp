/*
 * Turns the bytes of one vote message into a tree of votes, questions and options.
 * VoteXMLParseOperation::main() reads the XML into plain records, reports an error if there was
 * one, and converts each record with fromRecord(). The result is published in one step at the end,
 * so it must be read after main() returns.
 */
#include "halvic/sdk/live/vote/HVPInvestigation.h"

#include "halvic/sdk/kit/BackgroundParse.h"
#include "halvic/sdk/kit/RecordText.h"

namespace {

QString str(const std::optional<std::string>& text) { return hvkit::recordText(text); }

}  // namespace

std::shared_ptr<HVPInvestigation> HVPInvestigation::fromRecord(const hvkit::xml::VoteRecord& r)
{
    // Every call builds new objects. Fields not set here, such as ownerID, isPublished,
    // hasTerminated and an option's isSelected, keep their defaults from the header.
    auto vote = std::make_shared<HVPInvestigation>();
    vote->siteID = str(r.siteID);
    vote->configID = str(r.configID);
    vote->userID = str(r.userID);
    vote->live = str(r.live);
    vote->ver = str(r.ver);
    vote->ID = str(r.ID);
    vote->theme = str(r.theme);
    vote->isForce = r.isForce;
    vote->isResultPublished = r.isResultPublished;
    for (const auto& q : r.questions) {
        auto question = std::make_shared<HVPInvestigationQuestion>();
        question->ID = str(q.ID);
        question->content = str(q.content);
        question->essayAnswer = str(q.essayAnswer);
        question->questionType = q.questionType;
        question->totalSumOfUsers = q.totalSumOfUsers;
        question->score = q.score;
        for (const auto& o : q.options) {
            auto option = std::make_shared<HVPInvestigationOption>();
            option->ID = str(o.ID);
            option->content = str(o.content);
            option->isCorrectItem = o.isCorrectItem;
            option->totalSumOfUsers = o.totalSumOfUsers;
            question->options.append(option);
        }
        vote->questions.append(question);
    }
    return vote;
}

QStringList VoteXMLParseOperation::elementsToParse() { return {QStringLiteral("subject"), QStringLiteral("item")}; }

void VoteXMLParseOperation::main()
{
    // The view does not copy the bytes, so dataToParse_ must stay unchanged until the conversion
    // below is done.
    const auto parsed = hvkit::xml::readVotes(
        std::string_view(dataToParse_.constData(), static_cast<size_t>(dataToParse_.size())));
    // The handler runs on the parsing thread and before the cancel test, so a cancelled run can
    // still report an error.
    if (parsed.error && errorHandler_)
        errorHandler_(hvkit::xmlError(*parsed.error));
    // Cancelling does not interrupt the reading; it only withholds the result. A run without votes
    // gives an empty list, a cancelled one leaves the result unset.
    if (!cancelled_) {
        HVPInvestigationList list;
        for (const auto& record : parsed.votes)
            list.append(HVPInvestigation::fromRecord(record));
        resultInvestigations_ = std::move(list);
    }
    dataToParse_.clear();
}
