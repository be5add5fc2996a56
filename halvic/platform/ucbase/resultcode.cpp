/*
 * Maps a result code to its name as text, or null for unlisted codes.
 */
#include "resultcode.h"

const char* ResultCodeName(int rv) {
    switch (rv) {
#define HV_RESULT_CODE_CASE(name, value) \
    case name:                           \
        return #name;
        HV_RESULT_CODES(HV_RESULT_CODE_CASE)
#undef HV_RESULT_CODE_CASE
    }
    return nullptr;
}
