#pragma once

#include <QUrl>

// The address of the school this build of the app carries (entered on the
// first launch). The build sets it (TL_BUILTIN_SCHOOL); the program's
// --school option and the tests replace it for the running process.
QUrl TLBuiltinSchoolURL();
void TLSetBuiltinSchoolURL(const QUrl& url);
