#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "Reelcore/platform/Concurrency.h"

namespace reelcore::platform {

// Which certificates the transport trusts. Empty: the system's store. Tests name a file
// holding the certificate of the local server they start.
struct HttpTrust {
    std::string caFile;
};

// One HTTPS GET. Redirects are followed, but only to https addresses; certificates and
// host names are verified; nothing is served from or kept in a cache.
struct HttpsGet {
    std::string url;
    std::string accept;  // the Accept header, when not empty
    double timeout = 60;  // seconds for the whole exchange, redirects included
    size_t maxBodyBytes = size_t(1) << 20;  // a longer body fails the request
    HttpTrust trust;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// The response, or nothing on any failure: an address that is not https, a refused
// redirect, a failed verification, the time-out, a body over the cap, a broken connection.
// An HTTP error status is a response, not a failure. Blocks the calling thread; once `cancel`
// is cancelled it gives up the exchange at once and throws Cancelled.
std::optional<HttpResponse> httpsGet(const HttpsGet& request, const CancelToken& cancel = CancelToken());

// Whether text is an absolute https URL with a host.
bool isHttpsUrl(const std::string& text);

}  // namespace reelcore::platform
