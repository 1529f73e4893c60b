// The http plugin's fetch against real loopback servers: the request as sent, the answer as the page gets it,
// the scope check before anything is sent, redirects inside and outside the scope, and failures as one text.
#include "plugin_harness.h"
#include "shell/core/access_table.h"
#include "shell/plugins/http_plugin.h"

#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using qh_test::Answer;
using shell::Json;
using namespace std::chrono_literals;

// A loopback server that records what it was asked.
class Server {
  public:
    // The pre-routing handler sees every request before any route is matched and answers
    // Unhandled, so the registered routes still produce the response while seen() keeps a log of
    // what actually reached this server.
    Server() {
        server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard lock(mutex_);
            // Each entry is the method and the raw target with its query, for example "GET
            // /api/echo?page=2&q=a%20b"; the lock is needed because requests are handled on the
            // server's own threads while the test reads seen() on its thread.
            seen_.push_back(request.method + " " + request.target);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // The system picks a free port on loopback only, so parallel tests do not collide;
        // origin() is built from this port.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Polls until the listening thread is running, so the fixture never hands out an origin
        // before the server accepts requests.
        while (!server_.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~Server() {
        // stop() must come first: listen_after_bind blocks until the server is stopped, so joining
        // first would never return.
        server_.stop();
        thread_.join();
    }
    httplib::Server& http() { return server_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> seen() const {
        // Returns a copy taken under the lock, so callers can inspect it while the server keeps
        // recording.
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

// Echoes the request as JSON: method, path with query, the headers the tests look at, and the body.
void echo(const httplib::Request& request, httplib::Response& response) {
    // Only these six names are echoed, so headers the client adds on its own stay out of the
    // comparisons; a name missing from the object was not sent, which is how the tests prove an
    // absent Content-Type.
    Json headers = Json::object();
    for (const char* name : {"Accept", "Origin", "Authorization", "Content-Type", "X-Empty", "Cookie"})
        if (request.has_header(name))
            headers[name] = request.get_header_value(name);
    Json body = {
        {"method", request.method}, {"target", request.target}, {"headers", headers}, {"body", request.body}};
    response.set_content(body.dump(), "application/json");
}

class HttpPluginTest : public ::testing::Test {
  protected:
    HttpPluginTest() {
        // Both paths echo, so a redirect ending on /api/target still shows which method and body
        // arrived after it.
        for (const char* path : {"/api/echo", "/api/target"}) {
            backend_.http().Get(path, echo);
            backend_.http().Post(path, echo);
            backend_.http().Put(path, echo);
            backend_.http().Patch(path, echo);
            backend_.http().Delete(path, echo);
        }
        // An error status with a JSON body, to show that such statuses resolve with their body
        // instead of failing the fetch.
        backend_.http().Get("/api/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content(R"({"ok":false,"message":"Nicht gefunden"})", "application/json");
        });
        // Two Set-Cookie headers on one response, to check that both reach the page as separate
        // pairs.
        backend_.http().Get("/api/cookies", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "a=1");
            response.set_header("Set-Cookie", "b=2");
            response.set_content("", "text/plain");
        });
        backend_.http().Get("/api/redirect", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(backend_.origin() + "/api/target?from=redirect", 302);
        });
        // A relative Location; resolved against /api/relative, it names /api/target?rel=1.
        backend_.http().Get("/api/relative", [](const httplib::Request&, httplib::Response& response) {
            response.status = 307;
            response.set_header("Location", "target?rel=1");
        });
        // A 303 after a POST, which the client follows as a GET without the body.
        backend_.http().Post("/api/after-post", [](const httplib::Request&, httplib::Response& response) {
            response.status = 303;
            response.set_header("Location", "/api/target");
        });
        // A 308, which keeps the method and the body.
        backend_.http().Post("/api/keep-post", [](const httplib::Request&, httplib::Response& response) {
            response.status = 308;
            response.set_header("Location", "/api/target");
        });
        // Redirects to itself forever, so the client must give up.
        backend_.http().Get("/api/loop", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/api/loop", 302);
        });
        // Points to the other server, whose port differs from the backend's and so lies outside
        // the allowed pattern.
        backend_.http().Get("/api/away", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(other_.origin() + "/steal", 302);
        });
        // Sleeps three seconds, longer than the one-second stall timeout set below, so the fetch
        // fails before the answer arrives.
        backend_.http().Get("/api/slow", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(3s);
            response.set_content("late", "text/plain");
        });
        other_.http().Get("/steal", echo);

        auto table = shell::AccessTable::build(
            Json{{"windows", {"main"}},
                 {"permissions",
                  {"http:default", Json{{"identifier", "http:allow-fetch"},
                                        {"allow", {{{"url", backend_.origin() + "/**"}}}}}}}});
        EXPECT_TRUE(table) << table.error();
        shell::AppContext context;
        context.config = qh_test::test_config();
        context.access = std::make_shared<shell::AccessTable>(std::move(table.value()));
        shell::FetchOptions options;
        // Short enough that /api/slow fails quickly, and long enough for every other route to
        // answer.
        options.stall_timeout = 1s;
        harness_ = std::make_unique<qh_test::Harness>(
            qh_test::plugin_list(std::make_unique<shell::HttpPlugin>(options)), std::move(context));
    }

    // Calls the command as the given window would, so the harness applies its access checks first.
    Answer fetch(Json request, const std::string& window = "main") {
        return harness_->call("plugin:http|fetch", std::move(request), window);
    }
    static Json header(const Json& answer, const std::string& name) {
        // Headers in the answer are an array of [name, value] pairs; this returns the value of the
        // first pair whose name matches exactly, or null when none does.
        for (const auto& pair : answer["headers"])
            if (pair[0].get<std::string>() == name)
                return pair[1];
        return nullptr;
    }

    Server backend_;
    Server other_;
    std::unique_ptr<qh_test::Harness> harness_;
};

TEST_F(HttpPluginTest, SendsMethodHeadersAndBodyAndAnswersInTheWireForm) {
    struct Case {
        std::string method;
        Json headers;
        Json body;
        Json expected_headers;
    };
    const std::vector<Case> cases = {
        {"GET",
         Json::array({Json::array({"Accept", "application/json"}),
                      Json::array({"Origin", "https://quintara.example"})}),
         nullptr,
         {{"Accept", "application/json"}, {"Origin", "https://quintara.example"}}},
        {"POST",
         Json::array({Json::array({"Accept", "application/json"}),
                      Json::array({"Content-Type", "application/json"}),
                      Json::array({"Authorization", "Bearer t0k3n"})}),
         R"({"identifier":"ana","password":"pw","platform":"launcher"})",
         {{"Accept", "application/json"},
          {"Authorization", "Bearer t0k3n"},
          {"Content-Type", "application/json"}}},
        {"PATCH",
         Json::array({Json::array({"Content-Type", "application/json"})}),
         R"({"status":"closed"})",
         {{"Accept", "*/*"}, {"Content-Type", "application/json"}}},
        {"DELETE", Json::array(), nullptr, {{"Accept", "*/*"}}},
        // Without a body a request carries no Content-Type, whatever its method.
        {"POST",
         Json::array({Json::array({"Accept", "application/json"})}),
         nullptr,
         {{"Accept", "application/json"}}},
        {"PATCH", Json::array(), nullptr, {{"Accept", "*/*"}}},
        {"put", Json::array(), "plain", {{"Accept", "*/*"}, {"Content-Type", "text/plain;charset=UTF-8"}}},
    };
    for (const auto& c : cases) {
        // The query, with its encoded space, must reach the server byte for byte, which the target
        // check below verifies.
        const std::string url = backend_.origin() + "/api/echo?page=2&q=a%20b";
        Answer answer = fetch({{"method", c.method}, {"url", url}, {"headers", c.headers}, {"body", c.body}});
        ASSERT_TRUE(answer.ok) << c.method << ": " << answer.value.dump();
        EXPECT_EQ(answer.value["status"], 200);
        EXPECT_EQ(answer.value["statusText"], "OK");
        // Without a redirect, the reported url is the requested one, unchanged.
        EXPECT_EQ(answer.value["url"], url);
        EXPECT_EQ(header(answer.value, "Content-Type"), "application/json");
        Json echoed = Json::parse(answer.value["body"].get<std::string>());
        std::string upper = c.method;
        // The method is sent uppercased, so "put" must arrive as "PUT".
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        EXPECT_EQ(echoed["method"], upper);
        EXPECT_EQ(echoed["target"], "/api/echo?page=2&q=a%20b");
        EXPECT_EQ(echoed["headers"], c.expected_headers) << c.method;
        // A null body reaches the server as an empty one.
        EXPECT_EQ(echoed["body"], c.body.is_null() ? "" : c.body.get<std::string>());
    }
    // The keys of the answer, in order.
    Answer answer = fetch({{"method", "GET"},
                           {"url", backend_.origin() + "/api/echo"},
                           {"headers", Json::array()},
                           {"body", nullptr}});
    // items() walks the answer in its stored order, so this checks the order of the keys as well
    // as their names.
    std::vector<std::string> keys;
    for (const auto& item : answer.value.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "statusText", "url", "headers", "body"}));
}

TEST_F(HttpPluginTest, ErrorStatusesResolveWithTheirBody) {
    Answer answer = fetch({{"method", "GET"}, {"url", backend_.origin() + "/api/missing"}});
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value["status"], 404);
    // The reason phrase follows from the status code.
    EXPECT_EQ(answer.value["statusText"], "Not Found");
    EXPECT_EQ(answer.value["body"], R"({"ok":false,"message":"Nicht gefunden"})");

    // Method, headers and body are all left out, so the plugin's defaults must produce a GET,
    // which is the only method this route accepts.
    Answer cookies = fetch({{"url", backend_.origin() + "/api/cookies"}});
    ASSERT_TRUE(cookies.ok);
    std::vector<std::string> set_cookie;
    // Each Set-Cookie stays its own pair, in arrival order; merging them into one value would fail
    // this comparison.
    for (const auto& pair : cookies.value["headers"])
        if (pair[0] == "Set-Cookie")
            set_cookie.push_back(pair[1]);
    EXPECT_EQ(set_cookie, (std::vector<std::string>{"a=1", "b=2"}));
}

TEST_F(HttpPluginTest, AddressesOutsideTheScopeAreRefusedBeforeAnythingIsSent) {
    const std::string backend_https =
        "https://127.0.0.1:" + backend_.origin().substr(backend_.origin().rfind(':') + 1) + "/api/echo";
    for (const std::string& url :
         {other_.origin() + "/steal", backend_https, std::string("http://localhost/api/echo"),
          std::string("file:///etc/passwd"), std::string("not a url")}) {
        Answer answer =
            fetch({{"method", "GET"}, {"url", url}, {"headers", Json::array()}, {"body", nullptr}});
        EXPECT_FALSE(answer.ok) << url;
        // The error quotes the url as given, even where it does not parse.
        EXPECT_EQ(answer.value, "url not allowed on the configured scope: " + url);
    }
    // Empty logs on both servers show that the refusal comes before any connection is made.
    EXPECT_TRUE(other_.seen().empty());
    EXPECT_TRUE(backend_.seen().empty());
}

TEST_F(HttpPluginTest, OtherWindowsAreRefusedByTheAccessList) {
    // Window "other" is not in the table, so the access list refuses the command before the plugin
    // runs.
    Answer answer = fetch({{"url", backend_.origin() + "/api/echo"}}, "other");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Command plugin:http|fetch not allowed by ACL");
    EXPECT_TRUE(backend_.seen().empty());
}

TEST_F(HttpPluginTest, FollowsRedirectsInsideTheScope) {
    Answer redirected = fetch({{"url", backend_.origin() + "/api/redirect"}});
    ASSERT_TRUE(redirected.ok) << redirected.value.dump();
    EXPECT_EQ(redirected.value["status"], 200);
    // The answer reports the address finally fetched, with the query the redirect added.
    EXPECT_EQ(redirected.value["url"], backend_.origin() + "/api/target?from=redirect");

    Answer relative = fetch({{"url", backend_.origin() + "/api/relative"}});
    ASSERT_TRUE(relative.ok);
    EXPECT_EQ(relative.value["url"], backend_.origin() + "/api/target?rel=1");

    // 303 continues as a GET without the body; 308 keeps method and body.
    Answer see_other = fetch({{"method", "POST"},
                              {"url", backend_.origin() + "/api/after-post"},
                              {"headers", Json::array({Json::array({"Content-Type", "application/json"})})},
                              {"body", "{}"}});
    // The echo shows the request as it arrived after the redirect.
    ASSERT_TRUE(see_other.ok);
    Json first = Json::parse(see_other.value["body"].get<std::string>());
    EXPECT_EQ(first["method"], "GET");
    EXPECT_EQ(first["body"], "");
    Answer kept =
        fetch({{"method", "POST"}, {"url", backend_.origin() + "/api/keep-post"}, {"body", "{\"a\":1}"}});
    ASSERT_TRUE(kept.ok);
    Json second = Json::parse(kept.value["body"].get<std::string>());
    EXPECT_EQ(second["method"], "POST");
    EXPECT_EQ(second["body"], "{\"a\":1}");
}

TEST_F(HttpPluginTest, RedirectsOutOfTheScopeAndLoopsFail) {
    Answer away = fetch({{"url", backend_.origin() + "/api/away"}});
    EXPECT_FALSE(away.ok);
    // The error names the redirect target, not the requested url, and other_ saw nothing, so each
    // hop is checked against the scope before it is sent.
    EXPECT_EQ(away.value, "url not allowed on the configured scope: " + other_.origin() + "/steal");
    EXPECT_TRUE(other_.seen().empty());

    Answer loop = fetch({{"url", backend_.origin() + "/api/loop"}});
    EXPECT_FALSE(loop.ok);
    // The loop error names the url the page asked for, not a later hop.
    EXPECT_EQ(loop.value, "error following redirect for url (" + backend_.origin() + "/api/loop)");
}

TEST_F(HttpPluginTest, NetworkFailuresAreOneText) {
    Answer slow = fetch({{"url", backend_.origin() + "/api/slow"}});
    EXPECT_FALSE(slow.ok);
    // A stall ends in the same text as any other failure to send.
    EXPECT_EQ(slow.value, "error sending request for url (" + backend_.origin() + "/api/slow)");
}

TEST(HttpFetch, ConnectionRefusedIsASendError) {
    // A port that was just free: nothing listens there.
    int port = 0;
    {
        // Binding to port 0 lets the system pick a free port, and getsockname reads which one it
        // chose; closing the socket without ever listening leaves nothing behind that port.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
        ::close(fd);
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/status";
    // Calls run_fetch directly with default options, so no scope or access check takes part; the
    // fields are method, url, headers and no body.
    auto result = shell::run_fetch(shell::FetchRequest{"GET", url, {}, std::nullopt}, shell::FetchOptions{});
    ASSERT_FALSE(result);
    // A refused connection reads like the timeout above: one text with the url in parentheses.
    EXPECT_EQ(result.error(), "error sending request for url (" + url + ")");
}

TEST(HttpFetch, MalformedRequestsAreRefused) {
    // In order: not an object, no url, a url that is not text, a method with a space, a method
    // that is a number, headers as an object instead of pairs, a header value with a line break, a
    // header name with a space, a header value that is a number, and a body that is not text.
    const std::vector<Json> requests = {
        Json::array(),
        Json{{"method", "GET"}},
        Json{{"url", 5}},
        Json{{"url", "http://x/"}, {"method", "GE T"}},
        Json{{"url", "http://x/"}, {"method", 1}},
        Json{{"url", "http://x/"}, {"headers", {{"a", "b"}}}},
        Json{{"url", "http://x/"}, {"headers", Json::array({Json::array({"X-Evil", "a\r\nHost: y"})})}},
        Json{{"url", "http://x/"}, {"headers", Json::array({Json::array({"Bad Name", "a"})})}},
        Json{{"url", "http://x/"}, {"headers", Json::array({Json::array({"X", 1})})}},
        Json{{"url", "http://x/"}, {"body", {{"a", 1}}}},
    };
    for (const auto& request : requests)
        EXPECT_FALSE(shell::parse_fetch_request(request)) << request.dump();
    auto good = shell::parse_fetch_request(Json{{"method", "post"},
                                                {"url", "http://x/"},
                                                {"headers", Json::array({Json::array({"A", "1"})})},
                                                {"body", "b"}});
    ASSERT_TRUE(good);
    // The method is uppercased while parsing, so "post" becomes "POST".
    EXPECT_EQ(good->method, "POST");
    EXPECT_EQ(good->headers, (shell::HeaderList{{"A", "1"}}));
    EXPECT_EQ(good->body, "b");
}

} // namespace
