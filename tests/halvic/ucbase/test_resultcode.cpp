#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "resultcode.h"

namespace {

struct CodeCase {
    int code;
    const char* name;
};

const CodeCase kCodes[] = {
    {RV_OK, "RV_OK"},
    {10001, "RV_ERROR_FAILURE"},
    {10002, "RV_ERROR_NOT_READY"},
    {10003, "RV_ERROR_ALREADY_INITIALIZED"},
    {10004, "RV_ERROR_NOT_IMPLEMENTED"},
    {10005, "RV_ERROR_NOT_AVAILABLE"},
    {10006, "RV_ERROR_UNEXPECTED"},
    {10007, "RV_ERROR_OUT_OF_MEMORY"},
    {10008, "RV_ERROR_INVALID_ARG"},
    {10009, "RV_ERROR_INVALID_STATE"},
    {10010, "RV_ERROR_WOULD_BLOCK"},
    {10011, "RV_ERROR_NOT_FOUND"},
    {10012, "RV_ERROR_FOUND"},
    {10013, "RV_ERROR_PARTIAL_DATA"},
    {10014, "RV_ERROR_TIMEOUT"},
    {10015, "RV_ERROR_WRONG_STATUS"},
    {10016, "RV_ERROR_NO_QUEUE"},
    {10017, "RV_ERROR_IO_FAILED"},
    {10018, "RV_ERROR_END_OF_DATA"},
    {20001, "RV_ERROR_NETWORK_CONNECT_ERROR"},
    {20002, "RV_ERROR_NETWORK_DNS_FAILURE"},
    {20004, "RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE"},
    {20005, "RV_ERROR_NETWORK_CONNECT_TIMEOUT"},
    {20007, "RV_ERROR_NETWORK_PROXY_SERVER_ERROR"},
    {20008, "RV_ERROR_NETWORK_NO_PROXY"},
    {20012, "RV_ERROR_NETWORK_NO_PORT"},
    {20014, "RV_ERROR_NETWORK_HTTP_BAD_STATUS"},
    {20016, "RV_ERROR_NETWORK_RESEND_TIMEOUT"},
    {20020, "RV_ERROR_NETWORK_TLS_FAILURE"},
};

// Every constant the list generates, with its name as written.
struct ListedCode {
    int value;
    const char* name;
};
#define HV_LISTED_CODE(name, value) ListedCode{name, #name},
const ListedCode kListed[] = {HV_RESULT_CODES(HV_LISTED_CODE)};
#undef HV_LISTED_CODE

TEST(ResultCode, TableNamesEveryCode) {
    for (const CodeCase& c : kCodes) {
        ASSERT_NE(ResultCodeName(c.code), nullptr) << c.code;
        EXPECT_EQ(std::string(ResultCodeName(c.code)), c.name) << c.code;
    }
}

TEST(ResultCode, MacroValuesMatchTable) {
    const int macros[] = {RV_ERROR_FAILURE,      RV_ERROR_NOT_READY,       RV_ERROR_ALREADY_INITIALIZED,
                          RV_ERROR_NOT_IMPLEMENTED, RV_ERROR_NOT_AVAILABLE, RV_ERROR_UNEXPECTED,
                          RV_ERROR_OUT_OF_MEMORY, RV_ERROR_INVALID_ARG,     RV_ERROR_INVALID_STATE,
                          RV_ERROR_WOULD_BLOCK,   RV_ERROR_NOT_FOUND,       RV_ERROR_FOUND,
                          RV_ERROR_PARTIAL_DATA,  RV_ERROR_TIMEOUT,         RV_ERROR_WRONG_STATUS,
                          RV_ERROR_NO_QUEUE,      RV_ERROR_IO_FAILED,       RV_ERROR_END_OF_DATA};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(macros[i], 10001 + i);
}

TEST(ResultCode, UnknownCodesHaveNoName) {
    for (int code : {-1, 1, 10000, 10019, 20000, 20003, 20021})
        EXPECT_EQ(ResultCodeName(code), nullptr) << code;
}

// The values are what sinks, peers and log lines carry: the list keeps them.
TEST(ResultCode, ListHoldsTheTableWithItsValues) {
    ASSERT_EQ(std::size(kListed), std::size(kCodes));
    for (size_t i = 0; i < std::size(kCodes); ++i) {
        EXPECT_EQ(kListed[i].value, kCodes[i].code) << kCodes[i].name;
        EXPECT_STREQ(kListed[i].name, kCodes[i].name);
    }
}

TEST(ResultCode, EveryListedConstantHasItsOwnName) {
    std::set<std::string> names;
    for (const ListedCode& c : kListed) {
        ASSERT_NE(ResultCodeName(c.value), nullptr) << c.name;
        EXPECT_STREQ(ResultCodeName(c.value), c.name);
        names.insert(ResultCodeName(c.value));
    }
    EXPECT_EQ(names.size(), std::size(kListed));
}

TEST(ResultCode, OnlyListedCodesHaveNames) {
    std::set<int> listed;
    for (const ListedCode& c : kListed)
        listed.insert(c.value);
    for (int code = -100; code <= 30000; ++code)
        EXPECT_EQ(ResultCodeName(code) != nullptr, listed.count(code) == 1) << code;
}

TEST(ResultCode, SucceededAndFailed) {
    EXPECT_TRUE(RV_SUCCEEDED(0));
    EXPECT_FALSE(RV_FAILED(0));
    EXPECT_TRUE(RV_FAILED(RV_ERROR_PARTIAL_DATA));
    EXPECT_TRUE(RV_FAILED(-1));
    EXPECT_FALSE(RV_SUCCEEDED(RV_ERROR_FAILURE));
}

}  // namespace
