#pragma once

#include <QString>
#include <QUrl>

// The maker's statistics API (install and school-login counts). Its address
// is a user default so that the demo and the tests can point it at a
// loopback server; unset, the maker's own HTTPS address applies.
inline const QString kTLMakerStatisticsBaseURLKey = QStringLiteral("makerStatisticsBaseURLString");
inline const QString kTLDefaultMakerStatisticsBaseURLString = QStringLiteral("https://open.tolvane.com/");

// The base address, always ending in "/".
QUrl TLMakerStatisticsBaseURL();
