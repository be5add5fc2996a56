#pragma once

#include <QJsonValue>
#include <QString>

// How the native commands read a page's arguments.
namespace TLNativeCoreArguments {

// A text argument: text as given, a whole number without decimals, other
// numbers in their shortest form; anything else is a null text.
QString text(const QJsonValue& value);

// An integer argument as the page's number or text gives it: a number is
// truncated toward zero, a text is read from its leading sign and digits
// ("2", " -1", "3px"); anything else is 0.
long long integer(const QJsonValue& value);

}  // namespace TLNativeCoreArguments
