#pragma once

#include <QString>

namespace os {
class Label;
}

// The type badge in front of a thread title: "问答" in orange for a
// question, "话题" in amber for anything else, with a one-pixel border and
// a two-pixel corner radius.
namespace tl_thread_badge {

void setType(os::Label* badge, const QString& type);

}  // namespace tl_thread_badge
