/*
 * Checks the update path from its parts up to a whole check over the network: feed decoding and
 * equality, the comparison of builds and minimum systems, the parsing of os-release text and the
 * https URL filter. The plain tests run tables of literal cases. The fixture tests send
 * UpdateCheck::newer to a local HTTPS server shared by the whole suite, whose certificate must be
 * passed as trust. There a failure shows up as an empty optional, so these tests compare against
 * std::nullopt rather than expect an error.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>

#include "Reelcore/platform/Http.h"
#include "Reelcore/platform/SystemVersion.h"
#include "Reelcore/system/Updates.h"
#include "support/Cancelling.h"
#include "support/TestHttpsServer.h"

using namespace reelcore;

TEST(UpdateFeed, DecodesStrictly) {
    struct Case { const char* json; std::optional<UpdateFeed> expected; };
    // Unknown keys such as "channel" are ignored, and a null optional field decodes like an absent
    // one. The build must be a whole number that fits int64_t: 42.0 passes, while 42.5 and
    // 9223372036854775808, one past the largest value, fail. Decoding does not judge the values,
    // so build -1 and an empty url still give a feed. The \xff case is an ordinary literal because
    // a raw string would keep the escape as text instead of producing the invalid UTF-8 byte.
    const Case cases[] = {
        {R"({"version": "2.0", "build": 42, "url": "https://x.test/a", "notes": "Faster.",
             "minimumSystemVersion": "12.1"})",
         UpdateFeed("2.0", 42, "https://x.test/a", "Faster.", "12.1")},
        {R"({"build": 42, "channel": {"name": "beta"}, "url": "https://x.test/a", "notes": null,
             "minimumSystemVersion": null, "version": "2.0"})",
         UpdateFeed("2.0", 42, "https://x.test/a")},
        {R"({"version": "2.0", "build": 42.0, "url": "https://x.test/a"})", UpdateFeed("2.0", 42, "https://x.test/a")},
        {R"({"version": "2.0", "build": -1, "url": ""})", UpdateFeed("2.0", -1, "")},
        {R"({"version": "2.0", "build": 42})", std::nullopt},
        {R"({"version": "2.0", "url": "https://x.test/a"})", std::nullopt},
        {R"({"build": 42, "url": "https://x.test/a"})", std::nullopt},
        {R"({"version": "2.0", "build": "42", "url": "https://x.test/a"})", std::nullopt},
        {R"({"version": "2.0", "build": 42.5, "url": "https://x.test/a"})", std::nullopt},
        {R"({"version": "2.0", "build": 1e300, "url": "https://x.test/a"})", std::nullopt},
        {R"({"version": "2.0", "build": 9223372036854775808, "url": "https://x.test/a"})", std::nullopt},
        {R"({"version": "2.0", "build": true, "url": "https://x.test/a"})", std::nullopt},
        {R"({"version": "2.0", "build": null, "url": "https://x.test/a"})", std::nullopt},
        {R"({"version": 2, "build": 42, "url": "https://x.test/a"})", std::nullopt},
        {R"({"version": "2.0", "build": 42, "url": "https://x.test/a", "notes": 7})", std::nullopt},
        {R"({"version": "2.0", "build": 42, "url": "https://x.test/a", "minimumSystemVersion": 15})", std::nullopt},
        {R"({"version": "2.0", "build": 42, "url": "https://x.test/a",})", std::nullopt},
        {R"({"version": "2.0", "build": 42, "url": "https://x.test/a"} trailing)", std::nullopt},
        {R"([{"version": "2.0", "build": 42, "url": "https://x.test/a"}])", std::nullopt},
        {"{\"version\": \"2.0\xff\", \"build\": 42, \"url\": \"https://x.test/a\"}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateFeed::decode(c.json), c.expected) << c.json;
}

TEST(UpdateFeed, EqualFeedsHashAlike) {
    const UpdateFeed a("2.0", 42, "https://x.test/a", "Faster.");
    // The two equal feeds collapse into one entry only if both their hashes and operator== agree.
    std::unordered_set<UpdateFeed> seen{a, UpdateFeed("2.0", 42, "https://x.test/a", "Faster.")};
    EXPECT_EQ(seen.size(), 1u);
    seen.insert(UpdateFeed("2.0", 42, "https://x.test/a"));
    // "Faster." sits in the minimum-system position here, not in the notes, so equality has to
    // tell which field holds the text. With the feed that has neither, the set reaches three.
    seen.insert(UpdateFeed("2.0", 42, "https://x.test/a", std::nullopt, "Faster."));
    EXPECT_EQ(seen.size(), 3u);
}

TEST(UpdateFeed, IsNewerThanBuildOnSystem) {
    struct Case {
        int64_t build;
        const char* minimum;
        int64_t running;
        platform::OperatingSystemVersion system;
        bool expected;
    };
    // The feed's build must be strictly greater than the running one, and the system must reach
    // the minimum. Components that are empty or not numbers are dropped and the later ones move
    // up: "15..2" means 15.2, so 15.1.9 fails and 15.2.0 passes. "16 .1" loses "16 " and leaves 1,
    // which 15.0.0 meets; the first component too large for an integer goes the same way. A fourth
    // component is ignored, and a minimum with no numbers left holds nobody back.
    const Case cases[] = {
        {42, nullptr, 42, {15, 0, 0}, false},
        {42, nullptr, 43, {15, 0, 0}, false},
        {42, nullptr, 41, {15, 0, 0}, true},
        {42, "1", 42, {15, 0, 0}, false},
        {42, "15", 41, {15, 0, 0}, true},
        {42, "15.1", 41, {15, 0, 5}, false},
        {42, "14.7.2", 41, {15, 0, 0}, true},
        {42, "15.0.6", 41, {15, 0, 5}, false},
        {42, "15.0.5", 41, {15, 0, 5}, true},
        {42, "15..2", 41, {15, 1, 9}, false},
        {42, "15..2", 41, {15, 2, 0}, true},
        {42, "15.beta.3", 41, {15, 2, 9}, false},
        {42, "15.beta.3", 41, {15, 3, 0}, true},
        {42, ".15.", 41, {15, 0, 0}, true},
        {42, "15.1.2.9", 41, {15, 1, 2}, true},
        {42, "+15.-1", 41, {15, 0, 0}, true},
        {42, "16 .1", 41, {15, 0, 0}, true},
        {42, "99999999999999999999.1", 41, {1, 0, 0}, true},
        {42, "", 41, {0, 0, 0}, true},
        {42, "beta", 41, {0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        // A null minimum becomes an absent one, while "" stays present but empty; the table covers
        // both.
        UpdateFeed feed("2.0", c.build, "https://x.test/a", std::nullopt,
                        c.minimum ? std::optional<std::string>(c.minimum) : std::nullopt);
        EXPECT_EQ(feed.isNewer(c.running, c.system), c.expected)
            << (c.minimum ? c.minimum : "(none)") << " on " << c.system.majorVersion << "." << c.system.minorVersion
            << "." << c.system.patchVersion << ", running build " << c.running;
    }
}

TEST(SystemVersion, ReadsVersionIdAsNumbers) {
    struct Case {
        const char* osRelease;
        platform::OperatingSystemVersion expected;
    };
    // Quotes of either kind, a carriage return and a missing last newline must not disturb the
    // result. Components are read as numbers, so 22.04 gives minor version 4. Unlike in a feed's
    // minimum, a word keeps its place and counts as zero: "40.beta.2" is 40.0.2. Without a
    // VERSION_ID line the version is all zeros.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n", {12, 0, 0}},
        {"VERSION_ID=22.04\n", {22, 4, 0}},
        {"VERSION_ID='3.19.1'\r\n", {3, 19, 1}},
        {"VERSION_ID=\"15.6.2.1\"", {15, 6, 2}},
        {"VERSION_ID=\"40.beta.2\"", {40, 0, 2}},
        {"NAME=Arch\nBUILD_ID=rolling\n", {0, 0, 0}},
        {"", {0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::systemVersionFromOsRelease(c.osRelease), c.expected) << c.osRelease;
}

TEST(Http, IsHttpsUrl) {
    EXPECT_TRUE(platform::isHttpsUrl("https://example.com/Reelsmith.tar.xz"));
    EXPECT_TRUE(platform::isHttpsUrl("HTTPS://example.com:8443/a?b=c"));
    // The scheme alone is not enough: a missing host, a space inside the host or a leading space
    // also disqualifies the text.
    for (const char* text : {"http://example.com/a", "ftp://example.com/a", "file:///etc/passwd", "https://",
                             "example.com/a", "javascript:alert(1)", "https://exa mple.com/",
                             " https://example.com/", ""})
        EXPECT_FALSE(platform::isHttpsUrl(text)) << text;
}

// Starts one server for the whole suite and gives the tests a shortcut for checking against it.
class UpdateCheckServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("no_proxy", "127.0.0.1,localhost", 1);  // the local server is never reached through a proxy
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        server = std::make_unique<test::TestHttpsServer>(std::filesystem::path(TEST_BINARY_DIR) /
                                                            ("update-server-" + std::to_string(getpid())));
    }
    static void TearDownTestSuite() {
        // The path is taken while the server still exists; the folder goes only after the server
        // has been destroyed.
        auto folder = server->certificate().parent_path();
        server.reset();
        std::filesystem::remove_all(folder);
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a dead
    // server.
    void SetUp() override { ASSERT_TRUE(server->running()) << "the test feed server did not start"; }

    // Runs as build 41, one below the 42 that the newer feed carries, and trusts the server's own
    // certificate.
    static std::optional<UpdateFeed> check(const std::string& url, double timeout = 5) {
        return UpdateCheck::newer(41, url, timeout, platform::HttpTrust{server->certificate().string()});
    }

    static inline std::unique_ptr<test::TestHttpsServer> server;
};

TEST_F(UpdateCheckServer, FindsANewerRelease) {
    const UpdateFeed expected("2.0", 42, "https://example.com/Reelsmith-2.0.tar.xz", "Faster export.");
    EXPECT_EQ(check(server->httpsUrl("/newer")), expected);
    EXPECT_EQ(check(server->httpsUrl("/redirect-https")), expected);
    // Called directly because check() always passes 41. Here the running build equals the offered
    // 42, which is no update.
    EXPECT_EQ(
        UpdateCheck::newer(42, server->httpsUrl("/newer"), 5, platform::HttpTrust{server->certificate().string()}),
        std::nullopt);
    auto atCap = check(server->httpsUrl("/at-cap"));
    // Must be fatal, since the next line dereferences the optional.
    ASSERT_TRUE(atCap);
    EXPECT_EQ(atCap->build, 42);
}

TEST_F(UpdateCheckServer, EveryFailureIsNoUpdate) {
    // All these paths end in the same empty result, so the test cannot tell which reason applied;
    // the path in the message only says which case broke.
    for (const char* path : {"/older", "/future-system", "/status/404", "/status/500", "/not-json", "/no-url",
                             "/build-text", "/build-fraction", "/http-download", "/redirect-http", "/over-cap",
                             "/over-cap-unsized"})
        EXPECT_EQ(check(server->httpsUrl(path)), std::nullopt) << path;
}

TEST_F(UpdateCheckServer, RefusesUnsafeTransport) {
    // The plain-HTTP side serves the same newer feed; it must never be read.
    EXPECT_EQ(check(server->httpUrl("/newer")), std::nullopt);
    // Without the test certificate the server is not trusted.
    EXPECT_EQ(UpdateCheck::newer(41, server->httpsUrl("/newer"), 5), std::nullopt);
    // The certificate names 127.0.0.1, not localhost.
    std::string byName = server->httpsUrl("/newer");
    byName.replace(byName.find("127.0.0.1"), 9, "localhost");
    EXPECT_EQ(check(byName), std::nullopt);
}

TEST_F(UpdateCheckServer, GivesUpAtTheTimeOut) {
    // One server accepts the connection and never speaks; the other answers the handshake and
    // then never answers the request. Either way the check ends with nothing soon after a second.
    for (const std::string& url : {server->silentUrl(), server->httpsUrl("/hang")}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(check(url, 1), std::nullopt) << url;
        // The bound is far looser than the one-second time-out, so a slow machine does not fail
        // the test but a hang that ends late does.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << url;
    }
}

TEST_F(UpdateCheckServer, ACancelledCheckEndsAtOnceWithNothing) {
    // Against servers that never answer and a time-out far away: the fetch gives up as soon as
    // its token is cancelled, before the exchange or in the middle of it, and the check finds
    // nothing, as it does for every failure.
    const size_t threads = testsupport::threadCount();
    const platform::HttpTrust trust{server->certificate().string()};
    for (const std::string& url : {server->silentUrl(), server->httpsUrl("/hang"), server->httpsUrl("/newer")}) {
        platform::CancelToken cancelled;
        cancelled.cancel();
        // The same cancelled token shows in two ways: httpsGet throws Cancelled, while newer()
        // turns it into an empty result. "/newer" matters here because it does answer, so a check
        // that ignored the token would return a feed.
        EXPECT_THROW(platform::httpsGet({.url = url, .timeout = 60, .trust = trust}, cancelled), platform::Cancelled)
            << url;
        EXPECT_EQ(UpdateCheck::newer(41, url, 60, trust, cancelled), std::nullopt) << url;
    }
    // "/newer" is left out because it could answer before the cancellation arrives.
    for (const std::string& url : {server->silentUrl(), server->httpsUrl("/hang")}) {
        platform::CancelToken token;
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner block destroys later before the elapsed time is read and before token goes
            // out of scope.
            testsupport::CancelLater later(token, std::chrono::milliseconds(200));
            EXPECT_EQ(UpdateCheck::newer(41, url, 60, trust, token), std::nullopt) << url;
        }
        // 20 seconds is well below the 60-second time-out, so running into the time-out cannot
        // pass for a cancellation.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << url;
    }
    // Compared with the count taken before the first request, so a helper thread still alive after
    // any of the checks shows up here.
    EXPECT_EQ(testsupport::threadCount(), threads) << "no thread is left behind";
}
