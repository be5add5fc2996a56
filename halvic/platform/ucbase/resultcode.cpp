#include "resultcode.h"

const char* ResultCodeName(int rv) {
    static const char* const kNames[] = {
        "RV_ERROR_FAILURE",       "RV_ERROR_NOT_READY",   "RV_ERROR_ALREADY_INITIALIZED",
        "RV_ERROR_NOT_IMPLEMENTED", "RV_ERROR_NOT_AVAILABLE", "RV_ERROR_UNEXPECTED",
        "RV_ERROR_OUT_OF_MEMORY", "RV_ERROR_INVALID_ARG", "RV_ERROR_INVALID_STATE",
        "RV_ERROR_WOULD_BLOCK",   "RV_ERROR_NOT_FOUND",   "RV_ERROR_FOUND",
        "RV_ERROR_PARTIAL_DATA",  "RV_ERROR_TIMEOUT",     "RV_ERROR_WRONG_STATUS",
        "RV_ERROR_NO_QUEUE",      "RV_ERROR_IO_FAILED",   "RV_ERROR_END_OF_DATA",
    };
    if (rv == RV_OK)
        return "RV_OK";
    if (rv >= RV_ERROR_FAILURE && rv <= RV_ERROR_END_OF_DATA)
        return kNames[rv - RV_ERROR_FAILURE];
    return nullptr;
}
