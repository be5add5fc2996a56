/*
 * Converts a Latin-1 key and looks it up in the localized strings.
 */
#include "ChatKit/QVDisplayTitles.h"

#include "ChatKit/QVConfigurationHelper.h"
#include "os/foundation/Locale.h"

QString QVDisplayTitle(const char* key) {
    return os::locale::localizedString(QString::fromLatin1(key), QVConfigurationHelper::kStringsTable);
}
