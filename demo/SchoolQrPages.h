#pragma once

#include "demo/SchoolServer.h"

namespace demo {

// The pages the school's QR codes point at. Each code's address redirects
// (302) to the page it names, which answers a small HTML page:
//   GET /qr/course_set/1 -> /course_set/1
//   GET /qr/course/1     -> /course/1
//   GET /qr/classroom/1  -> /classroom/1
//   GET /qr/plan/12      -> /course_set/7/course/12 (a course set's plan)
// The pages answer at their own addresses too.
void installQrPages(SchoolServer& server);

}  // namespace demo
