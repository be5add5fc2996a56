#pragma once

#include "os/foundation/Dispatch.h"
#include "os/net/HttpClient.h"

#include <memory>

// Keeps a plain HTTP client alive while one of its requests runs and lets it
// go on a later turn of the main loop, never from inside its own completion.
class TLClientKeeper {
public:
    explicit TLClientKeeper(std::shared_ptr<os::net::HttpClient> client) : client_(std::move(client)) {}
    void release() {
        if (!client_)
            return;
        // Another owner keeps it (the API clients' own one): this share
        // cannot end it here, so it goes now, without a turn of the loop.
        if (client_.use_count() > 1) {
            client_.reset();
            return;
        }
        os::dispatchMain([client = std::move(client_)]() mutable { client.reset(); });
    }

private:
    std::shared_ptr<os::net::HttpClient> client_;
};
