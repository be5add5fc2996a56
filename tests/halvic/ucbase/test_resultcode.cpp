#include <gtest/gtest.h>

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
};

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
    for (int code : {-1, 1, 10000, 10019, 20001})
        EXPECT_EQ(ResultCodeName(code), nullptr) << code;
}

TEST(ResultCode, SucceededAndFailed) {
    EXPECT_TRUE(RV_SUCCEEDED(0));
    EXPECT_FALSE(RV_FAILED(0));
    EXPECT_TRUE(RV_FAILED(10013));
    EXPECT_TRUE(RV_FAILED(-1));
    EXPECT_FALSE(RV_SUCCEEDED(10001));
}

}  // namespace
