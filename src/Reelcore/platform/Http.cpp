#include "Reelcore/platform/Http.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace reelcore::platform {

namespace {

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// OpenSSL (under curl) keeps some state per thread, such as its error queue, and frees it when the
// thread ends; but a thread of a pool that ends after the process has run OpenSSL's own clean-up
// leaves it behind. Requests made on such threads free it as they return.
struct ReleaseThreadState {
    ~ReleaseThreadState() { OPENSSL_thread_stop(); }
};

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

struct Sink {
    std::string body;
    size_t limit = 0;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (bytes > sink->limit - sink->body.size()) return 0;  // over the cap: curl aborts the transfer
    sink->body.append(data, bytes);
    return bytes;
}

// Runs the transfer to its end; false when it failed. A cancellation wakes the wait for the
// network at once and throws Cancelled; nothing of the transfer is left then.
bool perform(CURL* c, const CancelToken& cancel) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return false;
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi.get(), c};
    // Removed before the multi handle goes, so a late cancellation wakes nothing that is gone.
    const auto wake = cancel.onCancel([m = multi.get()] { curl_multi_wakeup(m); });
    for (int running = 1;;) {
        cancel.throwIfCancelled();
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return false;
        if (running == 0) break;
        if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) return false;
    }
    cancel.throwIfCancelled();
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == c) return message->data.result == CURLE_OK;
    return false;
}

}  // namespace

bool isHttpsUrl(const std::string& text) {
    const ReleaseThreadState release;
    initialiseCurl();
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    bool ok = curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
              std::string_view(scheme) == "https" && *host != '\0';
    curl_free(scheme);
    curl_free(host);
    return ok;
}

std::optional<HttpResponse> httpsGet(const HttpsGet& request, const CancelToken& cancel) {
    const ReleaseThreadState release;
    if (!isHttpsUrl(request.url) || !(request.timeout > 0)) return std::nullopt;
    initialiseCurl();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return std::nullopt;
    CURL* c = curl.get();

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto addHeader = [&headers](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) return false;
        headers.release();
        headers.reset(grown);
        return true;
    };
    if (!request.accept.empty() && !addHeader("Accept: " + request.accept)) return std::nullopt;
    if (!addHeader("Cache-Control: no-cache") || !addHeader("Pragma: no-cache")) return std::nullopt;

    // Whole milliseconds, at least one, and not beyond a day so the conversion cannot overflow.
    const long timeoutMs = long(std::ceil(std::min(request.timeout, 86'400.0) * 1000));

    Sink sink{{}, request.maxBodyBytes};
    bool ok = curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max(timeoutMs, 1L)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBodyBytes)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (ok && !request.trust.caFile.empty())
        ok = curl_easy_setopt(c, CURLOPT_CAINFO, request.trust.caFile.c_str()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    if (!ok || !perform(c, cancel)) return std::nullopt;

    HttpResponse response;
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status) != CURLE_OK) return std::nullopt;
    response.body = std::move(sink.body);
    return response;
}

}  // namespace reelcore::platform
