/*
 * Holds one process-wide school address, built from TL_BUILTIN_SCHOOL on first use and replaced
 * whole by the setter.
 */
#include "Helpers/TLBuiltinSchool.h"

#ifndef TL_BUILTIN_SCHOOL
#error "TL_BUILTIN_SCHOOL must name the school built into the app"
#endif

namespace {

QUrl& builtinSchool()
{
    static QUrl url(QStringLiteral(TL_BUILTIN_SCHOOL));
    return url;
}

}  // namespace

QUrl TLBuiltinSchoolURL() { return builtinSchool(); }

void TLSetBuiltinSchoolURL(const QUrl& url) { builtinSchool() = url; }
