#pragma once

// Result codes returned by every fallible operation of the core.
// 0 is success; anything else is a failure.

#define RV_OK 0
#define RV_ERROR_FAILURE 10001
#define RV_ERROR_NOT_READY 10002
#define RV_ERROR_ALREADY_INITIALIZED 10003
#define RV_ERROR_NOT_IMPLEMENTED 10004
#define RV_ERROR_NOT_AVAILABLE 10005
#define RV_ERROR_UNEXPECTED 10006
#define RV_ERROR_OUT_OF_MEMORY 10007
#define RV_ERROR_INVALID_ARG 10008
#define RV_ERROR_INVALID_STATE 10009
#define RV_ERROR_WOULD_BLOCK 10010
#define RV_ERROR_NOT_FOUND 10011
#define RV_ERROR_FOUND 10012
#define RV_ERROR_PARTIAL_DATA 10013
#define RV_ERROR_TIMEOUT 10014
#define RV_ERROR_WRONG_STATUS 10015
#define RV_ERROR_NO_QUEUE 10016
#define RV_ERROR_IO_FAILED 10017
#define RV_ERROR_END_OF_DATA 10018

#define RV_SUCCEEDED(rv) ((rv) == RV_OK)
#define RV_FAILED(rv) ((rv) != RV_OK)

typedef int CmResult;

// Name of a result code ("RV_ERROR_TIMEOUT"), or nullptr for a code outside the table.
const char* ResultCodeName(int rv);
