/*
 * Registers two GET handlers for each entry of a fixed table: one redirects the code's address to
 * a page, the other answers that page. GET /qr/plan/12 gets a 302 to /course_set/7/course/12,
 * whose HTML carries its own path as the title.
 */
#include "demo/SchoolQrPages.h"

#include <string>

namespace demo {

namespace {

// `code` is the address in the QR code; `page` is both the redirect's target and a route of its
// own.
struct QrPage {
    const char* code;
    const char* page;
};

const QrPage kPages[] = {
    {"/qr/course_set/1", "/course_set/1"},
    {"/qr/course/1", "/course/1"},
    {"/qr/classroom/1", "/classroom/1"},
    {"/qr/plan/12", "/course_set/7/course/12"},
};

}  // namespace

void installQrPages(SchoolServer& server) {
    for (const QrPage& entry : kPages) {
        const std::string page = entry.page;
        server.setHandler("GET", entry.code, [page](const RecordedRequest&) {
            Reply reply;
            reply.status = 302;
            reply.contentType = "text/html; charset=utf-8";
            // A path without host or port: the client resolves it against the address it asked, so
            // the redirect holds on whatever port the server runs.
            reply.headers.emplace_back("Location", page);
            return reply;
        });
        server.setHandler("GET", page, [page](const RecordedRequest&) {
            Reply reply;
            reply.contentType = "text/html; charset=utf-8";
            reply.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + page +
                         "</title></head><body></body></html>";
            return reply;
        });
    }
}

}  // namespace demo
