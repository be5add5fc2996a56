#pragma once

#include "halvic/sdk/kit/xml/XmlEventReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hvkit::xml {

// Question types of a vote.
enum VoteQuestionType : uint64_t { kVoteSingle = 0, kVoteMulti = 1, kVoteEssay = 2 };

struct VoteOptionRecord {
    std::optional<std::string> ID;
    std::optional<std::string> content;
    bool isCorrectItem = false;
    uint64_t totalSumOfUsers = 0;
};

struct VoteQuestionRecord {
    std::optional<std::string> ID;
    std::optional<std::string> content;
    std::optional<std::string> essayAnswer;
    uint64_t questionType = kVoteEssay;
    std::vector<VoteOptionRecord> options;
    uint64_t totalSumOfUsers = 0;
    uint64_t score = 0;
};

// One vote of a vote message; absent attributes stay nullopt.
struct VoteRecord {
    std::optional<std::string> siteID;
    std::optional<std::string> configID;
    std::optional<std::string> userID;
    std::optional<std::string> live;
    std::optional<std::string> ver;
    std::optional<std::string> ID;
    std::optional<std::string> theme;
    bool isForce = false;
    bool isResultPublished = false;
    std::vector<VoteQuestionRecord> questions;
};

struct VoteParseResult {
    std::vector<VoteRecord> votes;   // in document order
    std::optional<XmlError> error;   // set when the parse stopped early
};

// Reads one vote message: the first command of each module is a vote. The
// votes completed before an error stay in the result.
VoteParseResult readVotes(std::string_view document);

}  // namespace hvkit::xml
