#pragma once

#include <QUrl>

namespace os {

// An address the network answers: http or https, in any letter case.
bool isHttpURL(const QUrl& url);

}  // namespace os
