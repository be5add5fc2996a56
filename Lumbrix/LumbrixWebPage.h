#pragma once

#include "os/foundation/Error.h"

#include <variant>

class QWidget;
class LumbrixWebView;

namespace os::web {
class WebPage;
}

// The room page on the Lumbrix profile, shown in a widget made as a child
// of `view`: navigations go to the view's policy; a certificate of an
// unknown authority is accepted only for a chain that verifies against the
// "CAFiles" anchors, every other certificate error stays fatal. An error
// when the web engine cannot be loaded.
namespace LumbrixWebPage {
std::variant<os::web::WebPage*, os::Error> make(LumbrixWebView* view);
}
