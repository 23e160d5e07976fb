#pragma once

#include "Transport.h"

namespace tarvelo::cloud {

// The libcurl transport. Each thread keeps one easy handle for its whole life and reuses it for
// every request, so the connections it opened stay alive between requests (keep-alive) and no
// handle is ever shared between threads. Safe to call from any number of threads at once.
class CurlTransport : public Transport {
public:
    CurlTransport();
    HttpResponse send(const HttpRequest &request) override;
};

} // namespace tarvelo::cloud
