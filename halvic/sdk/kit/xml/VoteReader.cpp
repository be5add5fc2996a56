/*
 * Gathers votes from parser events, working from the inside out. A module element opens a vote,
 * the command inside it adds the id and the switches, and closing that command files the vote.
 * Finished options wait in a list until their question closes, and finished questions wait until
 * the command closes. Closing elements count only while a vote is open.
 */
#include "halvic/sdk/kit/xml/VoteReader.h"

#include "halvic/sdk/kit/xml/TextValues.h"

namespace hvkit::xml {

namespace {

// Copies the value into a string of its own and keeps an absent attribute apart from an empty one.
std::optional<std::string> text(const XmlAttributes& a, std::string_view name)
{
    const auto value = a.find(name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// A count: 0 when absent, not a number or negative.
uint64_t count(const XmlAttributes& a, std::string_view name)
{
    const int32_t v = intValue(a.find(name).value_or(""));
    return v > 0 ? static_cast<uint64_t>(v) : 0;
}

class VoteHandler final : public XmlEventHandler {
public:
    std::vector<VoteRecord> take() { return std::move(votes_); }

    void startElement(std::string_view name, const XmlAttributes& a) override
    {
        if (name == "module") {
            // Text and questions outside a vote's command belong to no vote.
            collected_.clear();
            // Starts from a blank vote; one left open by an earlier module is discarded.
            vote_.emplace();
            vote_->siteID = text(a, "siteid");
            vote_->configID = text(a, "confid");
            vote_->userID = text(a, "userid");
            vote_->live = text(a, "live");
            vote_->ver = text(a, "ver");
            questions_.clear();
        } else if (name == "command") {
            if (vote_) {
                vote_->ID = text(a, "id");
                // An absent attribute compares unequal, so a vote is forced only when skipping is
                // expressly "false".
                vote_->isForce = a.find("skip") == "false";
                vote_->isResultPublished = a.find("type") == "publish";
            }
        } else if (name == "question") {
            const auto type = a.find("type");
            // A type that is neither "single" nor "multi", a missing one included, makes an essay
            // question.
            question_ = VoteQuestionRecord{text(a, "id"), std::nullopt, text(a, "answer"),
                                           type == "single" ? kVoteSingle : type == "multi" ? kVoteMulti : kVoteEssay,
                                           {}, count(a, "total"), count(a, "score")};
        } else if (name == "item") {
            option_ = VoteOptionRecord{text(a, "id"), std::nullopt, a.find("correct") == "true", count(a, "total")};
        }
        storing_ = name == "subject" || name == "item";
    }

    void characters(std::string_view data) override
    {
        if (storing_)
            collected_.append(data);
    }

    void endElement(std::string_view name) override
    {
        if (!vote_)
            return;
        // Runs for any closing element while the flag is set. For names other than the two below
        // the text is simply dropped, so it cannot run into the next subject or item.
        if (storing_) {
            std::string value(trimmed(collected_));
            collected_.clear();
            // Within an open question the subject is that question's wording, otherwise it is the
            // theme of the vote.
            if (name == "subject") {
                (question_ ? question_->content : vote_->theme) = std::move(value);
            } else if (name == "item" && option_) {
                option_->content = std::move(value);
                options_.push_back(std::move(*option_));
                option_.reset();
            }
        }
        if (name == "question" && question_) {
            question_->options = std::move(options_);
            // A moved-from vector has no guaranteed content, so it is cleared before the next
            // question collects its options.
            options_.clear();
            questions_.push_back(std::move(*question_));
            // Must be reset, or a later subject would be written to this question instead of the
            // vote.
            question_.reset();
        } else if (name == "command") {
            // The vote ends with its command, not with its module, so whatever follows in the
            // module is ignored until the next module opens.
            vote_->questions = std::move(questions_);
            questions_.clear();
            votes_.push_back(std::move(*vote_));
            vote_.reset();
        }
    }

private:
    std::vector<VoteRecord> votes_;
    std::optional<VoteRecord> vote_;
    std::optional<VoteQuestionRecord> question_;
    std::optional<VoteOptionRecord> option_;
    // Closed questions of the open vote, in document order.
    std::vector<VoteQuestionRecord> questions_;
    std::vector<VoteOptionRecord> options_;
    std::string collected_;
    bool storing_ = false;
};

}  // namespace

VoteParseResult readVotes(std::string_view document)
{
    VoteHandler handler;
    VoteParseResult result;
    result.error = XmlEventReader::parse(document, handler);
    // A vote whose command had not closed when the parse stopped is not among these.
    result.votes = handler.take();
    return result;
}

}  // namespace hvkit::xml
