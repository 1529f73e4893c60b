// The HTTP client against a loopback server scripted per test: streaming, HEAD, Range, redirects, stalls,
// aborts, and the error texts.
#include "fixtures/download/scripted_server.h"
#include "shell/core/http_client.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using shell::HttpClient;
using shell::HttpClientOptions;
using shell::HttpError;
using shell::HttpMethod;
using shell::HttpRequest;
using shell::HttpResponseHead;
using shell::HttpStage;

// Exercises HttpClient against a qh_test::ScriptedServer on loopback, where each test adds its own
// handlers and reads the server's request log to see what actually went over the wire. The
// exchange helper records the value given to the head callback and every body chunk. Tests can
// then check that the head came first, compare the joined body, and see how much of a failed body
// still arrived. The check_url, check_redirect and should_abort options are driven through
// captured locals to observe when and in what order they run. The free functions for status lines,
// error texts, URL normalization and the HTTPS downgrade rule are tested directly without a
// server.
std::string pattern_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte depends on its index through two terms, so neighbouring bytes differ and a
        // body that is cut or shifted compares unequal. Index 1 gives 131, and index 7 gives (917
        // + 1) & 0xFF = 150.
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    }
    return bytes;
}

// What one request delivered.
struct Exchange {
    // head stays empty when the head callback never ran, which the failure tests check.
    shell::HttpOutcome outcome;
    std::optional<HttpResponseHead> head;
    // Chunks are kept separately so tests can inspect their sizes, not just the joined body.
    std::vector<std::string> chunks;
    std::string body() const {
        std::string all;
        for (const auto& chunk : chunks) {
            all += chunk;
        }
        return all;
    }
};

// Both callbacks capture result by reference and always return success, so only the client or the
// server can end the transfer early. Each chunk is copied into an owned string because a
// string_view does not own its bytes.
Exchange exchange(HttpClient& client, HttpRequest request) {
    Exchange result;
    result.outcome = client.send(
        request,
        [&](const HttpResponseHead& head) -> shell::Result<void> {
            EXPECT_TRUE(result.chunks.empty()) << "the head comes before the body";
            result.head = head;
            return {};
        },
        [&](std::string_view chunk) -> shell::Result<void> {
            result.chunks.emplace_back(chunk);
            return {};
        });
    return result;
}

// A GET with optional extra headers, such as a Range.
Exchange get(HttpClient& client, const std::string& url, std::vector<shell::HttpHeader> headers = {}) {
    return exchange(client, HttpRequest{HttpMethod::get, url, std::move(headers)});
}

// Codes with a standard reason phrase get it. Any other code, even one inside a familiar range
// such as 306 or 599, gets the fixed unknown marker.
TEST(StatusLine, GivesCodeAndReasonPhrase) {
    const std::vector<std::pair<long, std::string>> cases = {
        {300, "300 Multiple Choices"},
        {304, "304 Not Modified"},
        {308, "308 Permanent Redirect"},
        {404, "404 Not Found"},
        {416, "416 Range Not Satisfiable"},
        {418, "418 I'm a teapot"},
        {451, "451 Unavailable For Legal Reasons"},
        {500, "500 Internal Server Error"},
        {511, "511 Network Authentication Required"},
        {306, "306 <unknown status code>"},
        {419, "419 <unknown status code>"},
        {509, "509 <unknown status code>"},
        {599, "599 <unknown status code>"},
        {999, "999 <unknown status code>"},
    };
    for (const auto& [code, line] : cases) {
        EXPECT_EQ(shell::status_line(code), line) << code;
    }
}

// The text depends on the stage and, while sending, on the libcurl code. Some sending codes map to
// the redirect or builder texts, body failures never quote the URL, and the building stage ignores
// the code.
TEST(HttpErrorText, NamesTheStageAndTheUrl) {
    const std::string url = "http://127.0.0.1:1/x";
    EXPECT_EQ(shell::http_error_text(HttpStage::building, 0, url), "builder error");
    EXPECT_EQ(shell::http_error_text(HttpStage::sending, 7, url),
              "error sending request for url (" + url + ")");
    EXPECT_EQ(shell::http_error_text(HttpStage::sending, 28, url),
              "error sending request for url (" + url + ")");
    EXPECT_EQ(shell::http_error_text(HttpStage::redirecting, 0, url),
              "error following redirect for url (" + url + ")");
    EXPECT_EQ(shell::http_error_text(HttpStage::sending, 47, url),
              "error following redirect for url (" + url + ")")
        << "libcurl's too-many-redirects code";
    EXPECT_EQ(shell::http_error_text(HttpStage::sending, 3, url), "builder error")
        << "libcurl's bad-URL code";
    EXPECT_EQ(shell::http_error_text(HttpStage::body, 18, url), "error decoding response body");
    EXPECT_EQ(shell::http_error_text(HttpStage::body, 56, url), "error decoding response body");
}

// Valid inputs come back in canonical form: a lower-case scheme, a slash for an empty path, spaces
// percent-encoded and dot segments resolved. Anything without an http or https scheme and a host
// fails with the builder error text.
TEST(NormalizeHttpUrl, AcceptsHttpAndHttpsOnly) {
    const std::vector<std::pair<std::string, std::string>> valid = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"https://files.example/a/b.7z.001", "https://files.example/a/b.7z.001"},
        {"HTTP://files.example/x", "http://files.example/x"},
        {"http://files.example/a b", "http://files.example/a%20b"},
        {"http://files.example/x/../y", "http://files.example/y"},
    };
    for (const auto& [input, expected] : valid) {
        auto normalized = shell::normalize_http_url(input);
        ASSERT_TRUE(normalized) << input;
        EXPECT_EQ(*normalized, expected);
    }
    for (const std::string input : {"", "files.example/x", "ftp://files.example/x", "file:///etc/passwd",
                                    "http://", "://x", "javascript:alert(1)"}) {
        auto normalized = shell::normalize_http_url(input);
        ASSERT_FALSE(normalized) << input;
        EXPECT_EQ(normalized.error(), "builder error");
    }
}

// Only a switch from https to plain http counts, with schemes compared without case. A change of
// host, an upgrade, or an unknown scheme such as httpx does not.
TEST(RedirectLeavesHttps, OnlyFromHttpsToPlainHttp) {
    struct Case {
        const char* from;
        const char* to;
        bool leaves;
    };
    const Case cases[] = {
        {"https://files.example/a", "http://files.example/a", true},
        {"https://files.example/a", "http://other.example/b", true},
        {"HTTPS://files.example/a", "Http://files.example/a", true},
        {"https://files.example/a", "https://other.example/b", false}, // another host stays allowed
        {"http://files.example/a", "http://other.example/b", false},
        {"http://files.example/a", "https://files.example/a", false},
        {"https://files.example/a", "httpx://files.example/a", false},
        {"https", "http", false}, // no scheme at all
    };
    for (const auto& test : cases) {
        EXPECT_EQ(shell::redirect_leaves_https(test.from, test.to), test.leaves)
            << test.from << " -> " << test.to;
    }
}

// Header names match without case, and the first matching entry wins, so the duplicate value 13 is
// never returned. An absent name gives nullopt.
TEST(HttpResponseHead, FindsTheFirstValueIgnoringCase) {
    HttpResponseHead head;
    head.headers = {{"Content-Type", "a/b"}, {"content-length", "12"}, {"Content-Length", "13"}};
    EXPECT_EQ(head.header("CONTENT-LENGTH"), "12");
    EXPECT_EQ(head.header("content-type"), "a/b");
    EXPECT_EQ(head.header("Range"), std::nullopt);
}

// gtest builds a new fixture for each test, so each test gets its own server, handlers and request
// log.
class HttpClientTest : public ::testing::Test {
  protected:
    qh_test::ScriptedServer server;
};

TEST_F(HttpClientTest, StreamsABodyInLargeChunksAndReusesTheConnection) {
    // Five MiB plus 17 bytes is not a whole number of 256 KiB buffers.
    const std::string content = pattern_bytes(5 * 1024 * 1024 + 17);
    server.serve("/big", content);
    HttpClientOptions options;
    options.receive_buffer_size = 256 * 1024;
    HttpClient client(options);

    auto first = get(client, server.url("/big"));
    ASSERT_TRUE(first.outcome) << first.outcome.error().text;
    ASSERT_TRUE(first.head);
    EXPECT_EQ(first.head->status, 200);
    EXPECT_EQ(first.head->header("content-length"), std::to_string(content.size()));
    EXPECT_EQ(first.body(), content);
    std::size_t largest = 0;
    for (const auto& chunk : first.chunks) {
        // No chunk may exceed the configured receive buffer.
        EXPECT_LE(chunk.size(), options.receive_buffer_size);
        largest = std::max(largest, chunk.size());
    }
    EXPECT_GT(largest, 16u * 1024) << "pieces of the receive buffer are gathered into larger chunks";

    auto second = get(client, server.url("/big"));
    ASSERT_TRUE(second.outcome);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // The server logs each request's client source port, and a new connection would have come from
    // a new port.
    EXPECT_EQ(seen[0].client_port, seen[1].client_port) << "the second request reuses the connection";
}

TEST_F(HttpClientTest, SendsRangeAndReportsPartialContent) {
    const std::string content = pattern_bytes(1000);
    server.serve("/part", content);
    HttpClient client;
    // The server honours the Range, so asking from offset 600 of 1000 bytes returns the last 400.
    auto answer = get(client, server.url("/part"), {{"Range", "bytes=600-"}});
    ASSERT_TRUE(answer.outcome);
    EXPECT_EQ(answer.head->status, 206);
    EXPECT_EQ(answer.body(), content.substr(600));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].range, "bytes=600-");

    // Offset 1000 equals the length, so nothing is left to send and 416 comes back. A non-2xx
    // status is still a successful outcome with a head.
    auto past_end = get(client, server.url("/part"), {{"Range", "bytes=1000-"}});
    ASSERT_TRUE(past_end.outcome);
    EXPECT_EQ(past_end.head->status, 416);
}

// HEAD reports the same Content-Length a GET would, but delivers no chunks. A 404 is an outcome,
// not an error.
TEST_F(HttpClientTest, HeadGivesStatusAndLengthWithoutBody) {
    server.serve("/file", pattern_bytes(4321));
    server.http().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("gone", "text/plain");
    });
    HttpClient client;
    auto found = exchange(client, {HttpMethod::head, server.url("/file"), {}});
    ASSERT_TRUE(found.outcome);
    EXPECT_EQ(found.head->status, 200);
    EXPECT_EQ(found.head->header("Content-Length"), "4321");
    EXPECT_TRUE(found.chunks.empty());
    auto missing = exchange(client, {HttpMethod::head, server.url("/missing"), {}});
    ASSERT_TRUE(missing.outcome);
    EXPECT_EQ(missing.head->status, 404);
    // The log confirms HEAD was the method sent on the wire.
    EXPECT_EQ(server.requests()[0].method, "HEAD");
}

// The head callback runs even when no body chunk ever arrives.
TEST_F(HttpClientTest, AnEmptyBodyStillDeliversTheHead) {
    server.serve("/empty", "");
    HttpClient client;
    auto answer = get(client, server.url("/empty"));
    ASSERT_TRUE(answer.outcome);
    ASSERT_TRUE(answer.head);
    EXPECT_EQ(answer.head->status, 200);
    EXPECT_EQ(answer.body(), "");
}

// A chain /hop/N -> /hop/N-1 -> ... -> /hop/0, which serves the body.
void serve_redirect_chain(qh_test::ScriptedServer& server, int status) {
    server.http().Get(
        R"(/hop/(\d+))", [status](const httplib::Request& request, httplib::Response& response) {
            // matches[1] is the digit group of the path pattern, so /hop/10 needs ten redirects to
            // reach the body.
            int left = std::stoi(request.matches[1]);
            if (left == 0) {
                response.set_content("arrived", "text/plain");
                return;
            }
            response.status = status;
            response.set_header("Location", "/hop/" + std::to_string(left - 1)); // relative to the request
            response.set_content("moved", "text/plain");
        });
}

// For every followed redirect status, ten hops succeed and report the final URL. Eleven fail with
// kind request, quote /hop/1 (the last URL reached within the limit), and deliver no head.
TEST_F(HttpClientTest, FollowsUpToTenRedirectsInARow) {
    for (int status : {301, 302, 303, 307, 308}) {
        // A separate server for each status keeps its handlers and log apart from the fixture's
        // server.
        qh_test::ScriptedServer chain;
        serve_redirect_chain(chain, status);
        HttpClient client;
        auto ten = get(client, chain.url("/hop/10"));
        ASSERT_TRUE(ten.outcome) << status << ": " << ten.outcome.error().text;
        EXPECT_EQ(ten.head->status, 200);
        EXPECT_EQ(ten.head->url, chain.url("/hop/0"));
        EXPECT_EQ(ten.body(), "arrived") << "redirect bodies are not delivered";

        auto eleven = get(client, chain.url("/hop/11"));
        ASSERT_FALSE(eleven.outcome) << status;
        EXPECT_EQ(eleven.outcome.error().kind, HttpError::Kind::request);
        EXPECT_EQ(eleven.outcome.error().text,
                  "error following redirect for url (" + chain.url("/hop/1") + ")");
        EXPECT_FALSE(eleven.head);
    }
}

// A self-redirect is not caught by comparing URLs. It ends only through the redirect limit, which
// is why the request count matches that limit.
TEST_F(HttpClientTest, ARedirectLoopFails) {
    server.http().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/loop", 302);
    });
    HttpClient client;
    auto answer = get(client, server.url("/loop"));
    ASSERT_FALSE(answer.outcome);
    EXPECT_EQ(answer.outcome.error().text, "error following redirect for url (" + server.url("/loop") + ")");
    EXPECT_EQ(server.requests().size(), 11u) << "the first request and ten redirects";
}

// A 300 with a Location and a 302 without one are handed back as ordinary answers rather than
// followed or failed.
TEST_F(HttpClientTest, RedirectsThatAreNotFollowedReachTheCaller) {
    server.http().Get("/choices", [](const httplib::Request&, httplib::Response& response) {
        response.status = 300;
        response.set_header("Location", "/elsewhere");
    });
    server.http().Get("/no-target",
                      [](const httplib::Request&, httplib::Response& response) { response.status = 302; });
    HttpClient client;
    auto choices = get(client, server.url("/choices"));
    ASSERT_TRUE(choices.outcome);
    EXPECT_EQ(choices.head->status, 300);
    auto no_target = get(client, server.url("/no-target"));
    ASSERT_TRUE(no_target.outcome);
    EXPECT_EQ(no_target.head->status, 302);
}

// A redirect to a scheme other than http or https fails as a redirect error quoting the URL that
// sent it.
TEST_F(HttpClientTest, ARedirectToAnotherSchemeIsNotFollowed) {
    server.http().Get("/away", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("file:///etc/passwd", 302);
    });
    HttpClient client;
    auto answer = get(client, server.url("/away"));
    ASSERT_FALSE(answer.outcome);
    EXPECT_EQ(answer.outcome.error().text, "error following redirect for url (" + server.url("/away") + ")");
}

// check_url runs on the start URL and on each redirect target before that URL is requested. A
// refusal gives kind rejected, the callback's own text and no head.
TEST_F(HttpClientTest, EveryAddressPassesTheUrlCheckBeforeItIsAsked) {
    serve_redirect_chain(server, 302);
    std::vector<std::string> checked;
    HttpClientOptions options;
    options.check_url = [&](const std::string& url) -> shell::Result<void> {
        checked.push_back(url);
        if (url.ends_with("/hop/0"))
            return shell::Error{"not there: " + url};
        return {};
    };
    HttpClient client(options);

    auto refused = get(client, server.url("/hop/2"));
    ASSERT_FALSE(refused.outcome);
    EXPECT_EQ(refused.outcome.error().kind, HttpError::Kind::rejected);
    EXPECT_EQ(refused.outcome.error().text, "not there: " + server.url("/hop/0"));
    EXPECT_FALSE(refused.head);
    EXPECT_EQ(checked,
              (std::vector<std::string>{server.url("/hop/2"), server.url("/hop/1"), server.url("/hop/0")}));
    std::vector<std::string> asked;
    for (const auto& request : server.requests())
        asked.push_back(request.path);
    EXPECT_EQ(asked, (std::vector<std::string>{"/hop/2", "/hop/1"})) << "the refused address was asked";

    checked.clear();
    // A refused start URL sends nothing, so the log still holds only the two earlier requests.
    auto refused_first = get(client, server.url("/hop/0"));
    ASSERT_FALSE(refused_first.outcome);
    EXPECT_EQ(refused_first.outcome.error().kind, HttpError::Kind::rejected);
    EXPECT_EQ(checked, std::vector<std::string>{server.url("/hop/0")});
    EXPECT_EQ(server.requests().size(), 2u);
}

// check_redirect gets each from and to pair before the target is checked or asked. A refused
// target never reaches check_url, which is why urls_checked stops at /hop/1.
TEST_F(HttpClientTest, EveryRedirectPassesTheRedirectCheckBeforeItsTargetIsAsked) {
    serve_redirect_chain(server, 302);
    std::vector<std::pair<std::string, std::string>> checked;
    std::vector<std::string> urls_checked;
    HttpClientOptions options;
    options.check_url = [&](const std::string& url) -> shell::Result<void> {
        urls_checked.push_back(url);
        return {};
    };
    options.check_redirect = [&](const std::string& from, const std::string& to) -> shell::Result<void> {
        checked.emplace_back(from, to);
        if (to.ends_with("/hop/0"))
            return shell::Error{"refused: " + from + " -> " + to};
        return {};
    };
    HttpClient client(options);

    auto refused = get(client, server.url("/hop/2"));
    ASSERT_FALSE(refused.outcome);
    EXPECT_EQ(refused.outcome.error().kind, HttpError::Kind::rejected);
    EXPECT_EQ(refused.outcome.error().text,
              "refused: " + server.url("/hop/1") + " -> " + server.url("/hop/0"));
    EXPECT_FALSE(refused.head);
    EXPECT_EQ(checked, (std::vector<std::pair<std::string, std::string>>{
                           {server.url("/hop/2"), server.url("/hop/1")},
                           {server.url("/hop/1"), server.url("/hop/0")}}));
    EXPECT_EQ(urls_checked, (std::vector<std::string>{server.url("/hop/2"), server.url("/hop/1")}));
    std::vector<std::string> asked;
    for (const auto& request : server.requests())
        asked.push_back(request.path);
    EXPECT_EQ(asked, (std::vector<std::string>{"/hop/2", "/hop/1"})) << "the refused target was not asked";

    // Clearing the record makes sure only calls from the direct request are counted.
    checked.clear();
    auto direct = get(client, server.url("/hop/0"));
    ASSERT_TRUE(direct.outcome) << direct.outcome.error().text;
    EXPECT_TRUE(checked.empty()) << "an answer without a redirect is not checked";
}

TEST_F(HttpClientTest, ABrokenBodyDeliversWhatCameAndFails) {
    const std::string content = pattern_bytes(200000);
    // The server breaks off after 70000 of 200000 bytes. Everything before the break still reaches
    // the chunk callback, and the failure has kind body.
    server.serve_broken("/broken", content, 70000);
    HttpClient client;
    auto answer = get(client, server.url("/broken"));
    ASSERT_FALSE(answer.outcome);
    EXPECT_EQ(answer.outcome.error().kind, HttpError::Kind::body);
    EXPECT_EQ(answer.outcome.error().text, "error decoding response body");
    EXPECT_EQ(answer.body(), content.substr(0, 70000));
}

TEST_F(HttpClientTest, NoServerMeansErrorSendingRequest) {
    std::string url;
    {
        // The server is destroyed at the end of this block, leaving a URL on a port where nothing
        // listens.
        qh_test::ScriptedServer gone;
        url = gone.url("/x");
    }
    HttpClient client;
    auto answer = get(client, url);
    ASSERT_FALSE(answer.outcome);
    EXPECT_EQ(answer.outcome.error().kind, HttpError::Kind::request);
    EXPECT_EQ(answer.outcome.error().text, "error sending request for url (" + url + ")");
    // A string that is not a URL fails with the builder text before any connection is made.
    auto bad = get(client, "not a url");
    ASSERT_FALSE(bad.outcome);
    EXPECT_EQ(bad.outcome.error().text, "builder error");
}

// An error from either callback ends the transfer with kind rejected and the callback's text. A
// refused head means no chunk arrives, and a refused chunk stops the transfer after that first
// chunk.
TEST_F(HttpClientTest, HandlerErrorsEndTheTransfer) {
    server.serve("/file", pattern_bytes(3 * 1024 * 1024));
    HttpClient client;
    int chunks = 0;
    auto refused_head = client.send(
        {HttpMethod::get, server.url("/file"), {}},
        [](const HttpResponseHead&) -> shell::Result<void> { return shell::Error{"no thanks"}; },
        [&](std::string_view) -> shell::Result<void> {
            ++chunks;
            return {};
        });
    ASSERT_FALSE(refused_head);
    EXPECT_EQ(refused_head.error().kind, HttpError::Kind::rejected);
    EXPECT_EQ(refused_head.error().text, "no thanks");
    EXPECT_EQ(chunks, 0);

    // A null head callback is accepted, and the body callback still runs.
    auto refused_chunk = client.send({HttpMethod::get, server.url("/file"), {}}, nullptr,
                                     [&](std::string_view) -> shell::Result<void> {
                                         ++chunks;
                                         return shell::Error{"disk full"};
                                     });
    ASSERT_FALSE(refused_chunk);
    EXPECT_EQ(refused_chunk.error().kind, HttpError::Kind::rejected);
    EXPECT_EQ(refused_chunk.error().text, "disk full");
    EXPECT_EQ(chunks, 1);
}

// Sends `head_bytes` of a longer body at once, then nothing until the server stops.
void serve_stalling(qh_test::ScriptedServer& server, const std::string& path,
                    std::chrono::milliseconds before_head, std::size_t head_bytes) {
    server.http().Get(
        path, [&server, before_head, head_bytes](const httplib::Request&, httplib::Response& response) {
            // The pause before the content is set keeps the request waiting before any head is
            // sent.
            server.pause(before_head);
            response.set_content_provider(
                1 << 20, "application/octet-stream",
                [&server, head_bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // Offset 0 marks the first provider call. Every later call pauses, so the open
                    // connection sends nothing more.
                    if (offset == 0) {
                        std::string some(head_bytes, 's');
                        sink.write(some.data(), some.size());
                        return true;
                    }
                    server.pause(std::chrono::minutes(5));
                    return false;
                });
        });
}

TEST_F(HttpClientTest, AStallEndsTheRequest) {
    // With an 800 ms stall limit, silence before the head is a sending error. Silence after 1000
    // body bytes is a body error that still delivers those bytes.
    serve_stalling(server, "/silent", std::chrono::minutes(5), 0);
    serve_stalling(server, "/stops", std::chrono::milliseconds(0), 1000);
    HttpClientOptions options;
    options.stall_timeout = std::chrono::milliseconds(800);
    HttpClient client(options);

    auto silent = get(client, server.url("/silent"));
    ASSERT_FALSE(silent.outcome);
    EXPECT_EQ(silent.outcome.error().kind, HttpError::Kind::request);
    EXPECT_EQ(silent.outcome.error().text, "error sending request for url (" + server.url("/silent") + ")");

    auto stops = get(client, server.url("/stops"));
    ASSERT_FALSE(stops.outcome);
    EXPECT_EQ(stops.outcome.error().kind, HttpError::Kind::body);
    EXPECT_EQ(stops.outcome.error().text, "error decoding response body");
    EXPECT_EQ(stops.body(), std::string(1000, 's'));
}

// Sends 1000 bytes at once, then one byte every 20 ms, up to `total` bytes.
void serve_trickling(qh_test::ScriptedServer& server, const std::string& path, std::size_t total) {
    server.http().Get(path, [&server, total](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(total, "application/octet-stream",
                                      [&server](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (offset == 0) {
                                              std::string some(1000, 't');
                                              sink.write(some.data(), some.size());
                                              return true;
                                          }
                                          // Checking stopping() lets the provider return, so
                                          // shutting the server down is not held up by the
                                          // trickle.
                                          if (server.stopping()) {
                                              return false;
                                          }
                                          server.pause(std::chrono::milliseconds(20));
                                          sink.write("t", 1);
                                          return true;
                                      });
    });
}

TEST_F(HttpClientTest, ATrickleBelowTheLowSpeedLimitEndsLikeAStall) {
    serve_trickling(server, "/trickle", 1000 + 1500); // ends on its own after about 30 s
    serve_trickling(server, "/short-trickle", 1000 + 50);
    // The handler waits 1200 ms, longer than two low-speed windows, and then sends the whole body
    // at once.
    server.http().Get("/late", [this](const httplib::Request&, httplib::Response& response) {
        server.pause(std::chrono::milliseconds(1200));
        response.set_content(pattern_bytes(64 * 1024), "application/octet-stream");
    });
    HttpClientOptions options;
    options.stall_timeout = std::chrono::minutes(5);
    // At least 4096 bytes are needed in every 500 ms window. One byte per 20 ms gives about 25
    // bytes per window, so the limit ends the trickle long before its 1500 trickled bytes are
    // done.
    options.low_speed = {4096, std::chrono::milliseconds(500)};
    HttpClient client(options);

    auto trickle = get(client, server.url("/trickle"));
    ASSERT_FALSE(trickle.outcome);
    EXPECT_EQ(trickle.outcome.error().kind, HttpError::Kind::body);
    EXPECT_EQ(trickle.outcome.error().text, "error decoding response body");
    EXPECT_GE(trickle.body().size(), 1000u) << "what came was delivered";
    EXPECT_LT(trickle.body().size(), 1000u + 500) << "ended by the low-speed limit, not by the server";

    // A slow start alone is not a trickle: the first window begins with the answer.
    auto late = get(client, server.url("/late"));
    ASSERT_TRUE(late.outcome) << late.outcome.error().text;
    EXPECT_TRUE(late.body() == pattern_bytes(64 * 1024));

    // Without a limit (the default) a trickle is received to its end.
    HttpClient unlimited;
    auto slow = get(unlimited, server.url("/short-trickle"));
    ASSERT_TRUE(slow.outcome) << slow.outcome.error().text;
    EXPECT_EQ(slow.body(), std::string(1050, 't'));
}

// should_abort reads an atomic flag that a second thread sets after 300 ms. Both a wait for the
// head and a wait inside the body end with kind aborted.
TEST_F(HttpClientTest, AbortEndsAWaitingRequest) {
    serve_stalling(server, "/silent", std::chrono::minutes(5), 0);
    serve_stalling(server, "/stops", std::chrono::milliseconds(0), 1000);
    for (const std::string path : {"/silent", "/stops"}) {
        // The flag is atomic because the canceller thread writes it while the client reads it.
        std::atomic<bool> abort{false};
        HttpClientOptions options; // the default stall limit of a minute would hold the test
        options.should_abort = [&] { return abort.load(); };
        HttpClient client(options);
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            abort = true;
        });
        auto started = std::chrono::steady_clock::now();
        auto answer = get(client, server.url(path));
        auto waited = std::chrono::steady_clock::now() - started;
        // The join comes before the asserts: an ASSERT returning while the thread is still
        // joinable would call std::terminate.
        canceller.join();
        ASSERT_FALSE(answer.outcome) << path;
        EXPECT_EQ(answer.outcome.error().kind, HttpError::Kind::aborted) << path;
        EXPECT_LT(waited, std::chrono::seconds(30)) << "ended by the abort, not by the stall limit";
    }
}

} // namespace
