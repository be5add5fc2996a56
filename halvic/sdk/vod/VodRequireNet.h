#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

// The login chain's requests to the provider's site: GETs through the
// kit's HTTPS layer (the server's certificate verified; a failure is a
// failed request), a whole-request bound of 10 seconds, completions on the
// main thread. Each request keeps its own completion, so chains running at
// the same time never get each other's replies. Reply bodies are never
// logged (they carry ids and addresses of the user). An address that is
// not valid fails the same way, later, without a request.
class VodRequireNet {
public:
    static VodRequireNet& shareNet();

    // JSON reply: (true, the parsed value; a bare value at the top level is
    // allowed) or (false, none) for no answer, an empty body or no JSON.
    using FinishBlock = std::function<void(bool ok, const QVariant& json)>;
    void requireUrlFinishBlock(const QUrl& url, FinishBlock finishBlock);

    // Text reply: (true, the body as UTF-8) when an answer arrived, else
    // (false, null).
    using ResponseBlock = std::function<void(bool ok, const QString& text)>;
    void requireUrlResponseBlock(const QUrl& url, ResponseBlock responseBlock);

private:
    VodRequireNet() = default;
};
