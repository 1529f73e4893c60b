// The updater plugin end to end on this machine: a local release host (cpp-httplib), real libcurl, packages
// signed by the minisign program, and the real detached start of the downloaded installer.
#include "shell/core/app.h"
#include "shell/core/minisign.h"
#include "shell/plugins/updater_plugin.h"
#include "test_files.h"
#include "test_mounts.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <sodium.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qh_test::base64;
using qh_test::read_file;
using qh_test::TestMount;
using qh_test::write_file;
using shell::Json;
using namespace std::chrono_literals;

// Drives the updater plugin end to end against a loopback release host. The Updater fixture builds
// an application with a RecordingBackend and an UpdaterPlugin, sends check and
// download_and_install through call(), and then reads the answers, the recorded events and quit
// codes, and the requests each ReleaseHost logged. Suite setup makes two minisign key pairs and a
// padded shell-script package that writes its arguments to a record file; the package is signed by
// both keys and kept in the global Release. Each test routes paths on the host before start()
// builds the plugin, and retires applications instead of destroying them. run() runs a shell
// command with no output and no input, and returns std::system's raw status.
int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
}

// The main loop as the plugin sees it: posted tasks run at once; callbacks and the exit are recorded.
class RecordingBackend final : public shell::Backend {
  public:
    // Runs the task at once on the calling thread, whether that is the test thread or a plugin
    // worker. The recursive mutex runs tasks from different threads one at a time, and still lets
    // a task post another task from inside itself without deadlocking.
    void post(std::function<void()> task) override {
        std::lock_guard lock(run_mutex_);
        task();
    }
    // Every callback must go to window "main" and to callback 77, the onEvent value each
    // download_and_install call passes. The payloads are kept in order, so tests can check that
    // Started comes first, then Progress, then Finished.
    void run_callback(const std::string& window_label, std::uint64_t callback, const Json& payload) override {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(window_label, "main");
        EXPECT_EQ(callback, 77u);
        events_.push_back(payload);
    }
    // There are no windows, and the loop returns 0 at once: the tests drive everything through
    // post and call() themselves.
    shell::WindowHandle* window(std::string_view) override { return nullptr; }
    int run_loop() override { return 0; }
    // Records the code instead of ending anything. A successful install expects exactly one 0, and
    // a refused one expects none.
    void quit(int code) override {
        std::lock_guard lock(mutex_);
        quit_codes_.push_back(code);
    }

    // Returns a copy taken under the lock, so a test can read while plugin threads are still
    // appending.
    std::vector<Json> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<int> quit_codes() {
        std::lock_guard lock(mutex_);
        return quit_codes_;
    }

  private:
    // Kept apart from mutex_ because a task run by post may call run_callback or quit, which lock
    // mutex_. With only one mutex, that nested lock would deadlock.
    std::recursive_mutex run_mutex_;
    std::mutex mutex_;
    std::vector<Json> events_;
    std::vector<int> quit_codes_;
};

// The responder's result. On a rejection, value holds the error text as a JSON string, which the
// tests search with find.
struct Answer {
    bool ok;
    Json value;
};

// A release host on a loopback address whose answers each test sets.
class ReleaseHost {
  public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Every GET goes through one handler that logs the request and looks up its exact path; a path
    // with no route gets 404. bind_to_any_port picks a free port on the address. The listener runs
    // on its own thread, and the wait loop makes sure a request sent right after construction is
    // served.
    explicit ReleaseHost(std::string address = "127.0.0.1") : address_(std::move(address)) {
        // The handler is copied out under the lock and called after the lock is released. A slow
        // or streaming handler therefore never blocks route(), clear() or requests() on the test
        // thread.
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                auto found = routes_.find(request.path);
                if (found != routes_.end())
                    handler = found->second;
            }
            if (handler)
                handler(request, response);
            else
                response.status = 404;
        });
        port_ = server_.bind_to_any_port(address_.c_str());
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // stop() makes listen_after_bind return, so the join that follows ends.
    ~ReleaseHost() {
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const {
        return "http://" + address_ + ":" + std::to_string(port_) + path;
    }
    // The same path under the name "localhost", which the updater also allows over plain http.
    std::string localhost_url(const std::string& path) const {
        // Uses the same port, but always under the name localhost, whatever address_ is.
        return "http://localhost:" + std::to_string(port_) + path;
    }
    // Answers `path` with a redirect to `target`.
    void redirect(const std::string& path, std::string target, int status = 302) {
        route(path,
              [target = std::move(target), status](const httplib::Request&, httplib::Response& response) {
                  response.set_redirect(target, status);
              });
    }
    // Replaces any handler already set for this exact path. A route holds across requests until
    // clear().
    void route(const std::string& path, Handler handler) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(handler);
    }
    // Clears both the routes and the log. The hosts are shared by the whole suite, so SetUp calls
    // this to give each test a host that answers 404 and has seen nothing.
    void clear() {
        std::lock_guard lock(mutex_);
        routes_.clear();
        requests_.clear();
    }
    // Every request received since the last clear, in arrival order, with each redirect hop
    // counted as its own request.
    std::vector<httplib::Request> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    std::string address_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    std::vector<httplib::Request> requests_;
};

void serve_json(httplib::Response& response, const Json& body) {
    response.set_content(body.dump(), "application/json");
}

// Suite-wide: two key pairs, a test installer that records its command line, and its signatures.
struct Release {
    // The suite's temporary folder: key pairs, package, signatures and the record file. It is
    // removed in TearDownTestSuite.
    fs::path dir;
    std::string pubkey_setting;  // base64 of key a's public-key file
    std::string package;         // the test installer
    std::string signature;       // base64 of the package's signature by key a
    std::string other_signature; // by key b
    fs::path record;             // what the started installer writes its arguments to
};

// Set once in SetUpTestSuite. Lambdas in the case tables read it because they cannot reach the
// fixture's members.
Release* g_release = nullptr;

class Updater : public ::testing::Test {
  protected:
    // Runs once before any fixture object exists, so host_ and hop_ can be bound from the pointers
    // set here. sodium_init comes first because base64() calls libsodium. minisign -G -W makes
    // each key pair without a password; -p names the public file and -s the secret one.
    static void SetUpTestSuite() {
        ASSERT_GE(sodium_init(), 0);
        std::string pattern = (fs::temp_directory_path() / "qh-updater-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        g_release = new Release();
        g_release->dir = fs::path(pattern);
        host_ptr_ = new ReleaseHost();
        // Loopback, but not one of the hosts the updater allows over plain http: whoever sits there could
        // answer in the release host's place.
        hop_ptr_ = new ReleaseHost("127.0.0.2");
        Release& r = *g_release;
        r.record = r.dir / "installer-arguments.txt";
        for (const char* name : {"a", "b"})
            ASSERT_EQ(run("minisign -G -W -p " + (r.dir / name).string() + ".pub -s " +
                          (r.dir / name).string() + ".key"),
                      0);
        // The base64 of the whole public-key file, which is the form the plugin's pubkey setting
        // takes in start().
        r.pubkey_setting = base64(read_file(r.dir / "a.pub"));
        // Large enough to arrive in several chunks.
        r.package = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + r.record.string() + ".part'\nmv '" +
                    r.record.string() + ".part' '" + r.record.string() + "'\nexit 0\n";
        // With the padding, the package comes to roughly 830 KB: 40000 lines of 16 to 21 bytes
        // each.
        for (int i = 0; i < 40000; ++i)
            r.package += "# padding line " + std::to_string(i) + "\n";
        // The script writes its arguments one per line to a .part file and then renames it. Anyone
        // waiting for the record file therefore sees it only once it is complete.
        write_file(r.dir / "package.run", r.package);
        for (const char* name : {"a", "b"})
            ASSERT_EQ(run("minisign -S -s " + (r.dir / name).string() + ".key -m " +
                          (r.dir / "package.run").string() + " -x " + (r.dir / name).string() + ".minisig"),
                      0);
        // Both signatures are base64 of the whole .minisig file of the same package. Only key a's
        // signature matches the configured public key.
        r.signature = base64(read_file(r.dir / "a.minisig"));
        r.other_signature = base64(read_file(r.dir / "b.minisig"));
    }
    // The hosts are deleted first, which stops their threads, before the folder and the release
    // they serve are removed.
    static void TearDownTestSuite() {
        delete host_ptr_;
        host_ptr_ = nullptr;
        delete hop_ptr_;
        hop_ptr_ = nullptr;
        fs::remove_all(g_release->dir);
        delete g_release;
    }

    // Each test gets its own folder, with an installed copy whose install-info names 1.0.3, the
    // same version the application reports. The record file is removed so wait_for_file sees only
    // this test's installer run.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qh-updater-case-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        install_dir_ = dir_ / "installed";
        temp_root_ = dir_ / "tmp";
        fs::create_directories(install_dir_);
        fs::create_directories(temp_root_);
        write_file(install_dir_ / "install-info", "version=1.0.3\n");
        fs::remove(g_release->record);
        host_.clear();
        hop_.clear();
    }
    void TearDown() override {
        // Retires the application before its folders go, because its threads may still touch them.
        retire();
        fs::remove_all(dir_);
    }

    // The worker pool of an application outlives it (its threads are detached, as the launcher ends without
    // joining them), so each application, its plugin and its recording backend stay until the program ends.
    void retire() {
        // The application, its plugin and its backend are kept together. The vector is allocated
        // with new and never freed, so they are not destroyed even at program exit.
        struct Retired {
            std::unique_ptr<shell::AppHandle> app;
            std::unique_ptr<shell::UpdaterPlugin> plugin;
            std::unique_ptr<RecordingBackend> backend;
        };
        static auto* retired = new std::vector<Retired>();
        // When there is no application yet, nothing is moved. Either way, a fresh backend follows,
        // so the next start attaches one whose events and quit codes are empty.
        if (app_)
            retired->push_back({std::move(app_), std::move(plugin_), std::move(backend_ptr_)});
        backend_ptr_ = std::make_unique<RecordingBackend>();
    }

    // Builds the application and the plugin with `endpoints`.
    void start(std::vector<std::string> endpoints, std::string pubkey = g_release->pubkey_setting) {
        // Uses the real detached start, so the package script is actually spawned and writes the
        // record file.
        start_with(std::move(endpoints), std::move(pubkey), &shell::start_detached);
    }
    void start_with(std::vector<std::string> endpoints, std::string pubkey,
                    std::function<shell::Result<void>(const std::vector<std::string>&)> start_installer) {
        // Retiring first keeps the previous application alive while this one replaces it.
        retire();
        shell::AppContext context;
        context.config.identifier = "test.updater";
        context.config.plugins = Json{{"updater", {{"endpoints", endpoints}, {"pubkey", pubkey}}}};
        // 1.0.3 is the version manifests are compared against and that fills {{current_version}}.
        context.package.version = shell::parse_semver("1.0.3").value();
        app_ = std::make_unique<shell::AppHandle>(std::move(context),
                                                  std::vector<std::unique_ptr<shell::Plugin>>{},
                                                  std::make_shared<shell::ManagedState>(), nullptr);
        // The backend is passed as a raw pointer. It stays valid because retire() keeps the
        // backend with its application.
        app_->attach_backend(backend_ptr_.get());
        shell::UpdaterEnvironment environment;
        environment.temp_root = temp_root_;
        // The limit is copied when the plugin is built, so limit_packages_to must run before
        // offer(), which calls start.
        environment.max_package_bytes = max_package_bytes_;
        environment.start_installer = std::move(start_installer);
        // Gives a launcher path inside install_dir_, that folder, and two arguments. The second
        // holds a space and must reach the installer as one argument.
        environment.locate_launcher = [this]() -> shell::Result<shell::RunningLauncher> {
            return shell::RunningLauncher{
                install_dir_ / "quintara-launcher", install_dir_, {"--flag", "two words"}};
        };
        plugin_ = std::make_unique<shell::UpdaterPlugin>(std::move(environment));
        // On failure, ASSERT_TRUE returns only from start_with. The calling test then goes on and
        // fails at its next call.
        ASSERT_TRUE(plugin_->setup(*app_, app_->config().plugins["updater"]));
    }

    // Sends a command; the answer, or nullopt when none came within `wait`.
    std::optional<Answer> call(const std::string& command, Json args, std::chrono::seconds wait = 30s) {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        shell::Invocation invocation;
        invocation.command = "plugin:updater|" + command;
        invocation.payload = std::move(args);
        invocation.app = app_.get();
        invocation.window_label = "main";
        invocation.responder = shell::Responder([promise](bool ok, Json value) {
            promise->set_value(Answer{ok, std::move(value)});
        });
        EXPECT_TRUE(plugin_->handle(command, invocation));
        if (future.wait_for(wait) != std::future_status::ready)
            return std::nullopt;
        return future.get();
    }

    // When no answer came, returns a failed Answer with the text "no answer". The caller's checks
    // then fail on that text instead of reading an empty optional.
    Answer check() {
        auto answer = call("check", Json::object());
        EXPECT_TRUE(answer) << "check was not answered";
        return answer.value_or(Answer{false, "no answer"});
    }

    // Serves a manifest offering 1.0.4 with `package_url` and `signature` at /latest.json, checks through
    // `endpoint` (that address when empty) and returns the release's rid.
    std::uint64_t offer(const std::string& package_url, const std::string& signature,
                        std::string endpoint = "") {
        host_.route("/latest.json", [=](const httplib::Request&, httplib::Response& response) {
            serve_json(response,
                       Json{{"version", "v1.0.4"},
                            {"platforms",
                             {{"linux-x86_64-run", {{"url", package_url}, {"signature", signature}}}}}});
        });
        start({endpoint.empty() ? host_.url("/latest.json") : endpoint});
        Answer answer = check();
        EXPECT_TRUE(answer.ok) << answer.value;
        return answer.value.value("rid", std::uint64_t{0});
    }

    // set_content sends the whole body with a Content-Length, unlike serve_chunked.
    void serve_package(const std::string& path, std::string body) {
        host_.route(path, [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/octet-stream");
        });
    }

    bool temp_root_is_empty() const { return fs::is_empty(temp_root_); }

    static ReleaseHost* host_ptr_;
    static ReleaseHost* hop_ptr_;
    // Bound when each fixture object is constructed. SetUpTestSuite has set the static pointers by
    // then, and the hosts live until the suite ends.
    ReleaseHost& host_ = *host_ptr_;
    ReleaseHost& hop_ = *hop_ptr_;
    // The default limit. InstallRefused cases lower it before they call offer.
    std::uint64_t max_package_bytes_ = shell::kMaxUpdatePackageBytes;
    // Created together with the fixture, so backend() works even in tests that never call start.
    std::unique_ptr<RecordingBackend> backend_ptr_ = std::make_unique<RecordingBackend>();
    RecordingBackend& backend() { return *backend_ptr_; }
    std::unique_ptr<shell::AppHandle> app_;
    std::unique_ptr<shell::UpdaterPlugin> plugin_;
    fs::path dir_, install_dir_, temp_root_;
};

ReleaseHost* Updater::host_ptr_ = nullptr;
ReleaseHost* Updater::hop_ptr_ = nullptr;

// ---- check
// -------------------------------------------------------------------------------------------------

TEST_F(Updater, CheckOffersANewerReleaseWithItsHandle) {
    host_.clear();
    // Uses the platforms form with the plain linux-x86_64 key. The expected answer shows the
    // version without its "v", notes as body, pub_date as date, and the manifest passed back
    // untouched as rawJson.
    Json manifest = {{"version", "v1.0.4"},
                     {"notes", "Fixes"},
                     {"pub_date", "2026-02-01T10:00:00Z"},
                     {"platforms", {{"linux-x86_64", {{"url", "https://h/p"}, {"signature", "c2ln"}}}}}};
    // Captures the manifest by reference; that is safe because check() waits for the answer while
    // the test's locals still live.
    host_.route("/latest.json",
                [&](const httplib::Request&, httplib::Response& r) { serve_json(r, manifest); });
    start({host_.url("/latest.json")});
    Answer answer = check();
    ASSERT_TRUE(answer.ok) << answer.value;
    // The rid's value is not fixed, so only its type is checked, and the value is then copied into
    // the expected object.
    EXPECT_TRUE(answer.value["rid"].is_number_unsigned());
    Json expected = {{"rid", answer.value["rid"]},
                     {"available", true},
                     {"currentVersion", "1.0.3"},
                     {"version", "1.0.4"},
                     {"date", "2026-02-01T10:00:00Z"},
                     {"body", "Fixes"},
                     {"rawJson", manifest}};
    EXPECT_EQ(answer.value, expected);

    // A single manifest request, sent with a JSON Accept header and a User-Agent that carries the
    // running version.
    auto requests = host_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].get_header_value("Accept"), "application/json");
    EXPECT_EQ(requests[0].get_header_value("User-Agent"), "quintara-launcher-updater/1.0.3");
}

// How the release host answers, and what check must answer.
struct CheckCase {
    // One row of the check table: how the host answers /latest.json and which kind of answer check
    // must give.
    const char* name;
    // When null, no route is added, so the host answers 404.
    std::function<void(httplib::Response&)> answer; // null: nothing served there (404)
    // nothing: ok with a null value. offer: ok with version 1.0.4. reject: failed, with the error
    // text.
    enum { nothing, offer, reject } outcome;
    const char* error = ""; // a part of the rejection text
};

class CheckOutcome : public Updater, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckOutcome, FollowsTheHostsAnswer) {
    host_.clear();
    // GetParam is static, so the handler needs no capture even though it runs on the server
    // thread.
    if (GetParam().answer)
        host_.route("/latest.json",
                    [](const httplib::Request&, httplib::Response& r) { GetParam().answer(r); });
    start({host_.url("/latest.json")});
    Answer answer = check();
    switch (GetParam().outcome) {
    case CheckCase::nothing:
        EXPECT_TRUE(answer.ok);
        EXPECT_TRUE(answer.value.is_null()) << answer.value;
        break;
    case CheckCase::offer:
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value.value("version", ""), "1.0.4") << answer.value;
        break;
    case CheckCase::reject:
        ASSERT_FALSE(answer.ok);
        EXPECT_NE(answer.value.get<std::string>().find(GetParam().error), std::string::npos) << answer.value;
        break;
    }
}

// A manifest in the single-package form: url and signature at the top level, with no platforms.
Json single(const char* version) {
    return {{"version", version}, {"url", "https://h/p"}, {"signature", "c2ln"}};
}

// Each row's name field becomes the test's name. A row is rejected only if its error text appears
// in the answer, and an older or equal version gives nothing even when its package fields would
// not do.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckOutcome,
    ::testing::Values(
        CheckCase{"NoContentMeansNoUpdate", [](auto& r) { r.status = 204; }, CheckCase::nothing},
        CheckCase{"SameVersion", [](auto& r) { serve_json(r, single("1.0.3")); }, CheckCase::nothing},
        CheckCase{"OlderVersion", [](auto& r) { serve_json(r, single("v1.0.2")); }, CheckCase::nothing},
        CheckCase{"SinglePackageForm", [](auto& r) { serve_json(r, single("1.0.4")); }, CheckCase::offer},
        CheckCase{"ErrorStatus",
                  [](auto& r) {
                      // The body is a valid, newer manifest, so the rejection comes from the 500
                      // status alone.
                      r.status = 500;
                      serve_json(r, single("1.0.4"));
                  },
                  CheckCase::reject, "500 Internal Server Error"},
        CheckCase{"NotFound", nullptr, CheckCase::reject, "404 Not Found"},
        CheckCase{"NotJson", [](auto& r) { r.set_content("<html>", "text/html"); }, CheckCase::reject,
                  "not valid JSON"},
        CheckCase{"NestedTooDeep",
                  [](auto& r) {
                      // The raw manifest goes back to the page in the update handle; copying and writing it
                      // recursed once per level.
                      r.set_content(R"({"version":"1.0.4","url":"https://h/p","signature":"c2ln","x":)" +
                                        std::string(300000, '[') + std::string(300000, ']') + "}",
                                    "application/json");
                  },
                  CheckCase::reject, "not valid JSON"},
        CheckCase{"PubDateNotRfc3339",
                  [](auto& r) {
                      // A well-formed newer manifest except for pub_date, whose text is not an RFC
                      // 3339 timestamp.
                      Json m = single("1.0.4");
                      m["pub_date"] = "yesterday";
                      serve_json(r, m);
                  },
                  CheckCase::reject, "RFC 3339"},
        CheckCase{"NewerWithoutThisPlatform",
                  [](auto& r) {
                      // A newer version offered only for another platform. The error names both
                      // keys the plugin looks for.
                      serve_json(
                          r, {{"version", "1.0.4"},
                              {"platforms", {{"windows-x86_64-nsis", {{"url", "u"}, {"signature", "s"}}}}}});
                  },
                  CheckCase::reject, "no package for linux-x86_64-run or linux-x86_64"},
        CheckCase{"OlderWithoutThisPlatform",
                  [](auto& r) {
                      // The same missing platform at an older version gives no update rather than
                      // an error.
                      serve_json(
                          r, {{"version", "1.0.1"},
                              {"platforms", {{"windows-x86_64-nsis", {{"url", "u"}, {"signature", "s"}}}}}});
                  },
                  CheckCase::nothing},
        CheckCase{"ManifestTooLarge",
                  [](auto& r) { r.set_content(std::string(2 << 20, ' '), "application/json"); },
                  CheckCase::reject, "larger than 1 MiB"}),
    [](const auto& info) { return std::string(info.param.name); });

// For the first case, binding to port 0 lets the kernel pick a free loopback port, and getsockname
// reads it back. After close, nothing listens there, so the request fails to connect.
TEST_F(Updater, CheckRejectsUnreachableAndPlainHttpEndpoints) {
    // A port nothing listens on: bind one, then close it.
    int port = 0;
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
        ::close(fd);
    }
    struct Case {
        std::string endpoint;
        const char* error;
    };
    // The other cases fail before any request: a plain http address under a name that is not a
    // loopback host, an ftp address, and text that is not a URL. Each case starts a new plugin.
    for (const Case& c :
         {Case{"http://127.0.0.1:" + std::to_string(port) + "/latest.json", "error sending request"},
          Case{"http://updates.example.invalid/latest.json", "must use https"},
          Case{"ftp://127.0.0.1/latest.json", "must use https"}, Case{"not a url", "not a valid URL"}}) {
        SCOPED_TRACE(c.endpoint);
        start({c.endpoint});
        Answer answer = check();
        ASSERT_FALSE(answer.ok);
        EXPECT_NE(answer.value.get<std::string>().find(c.error), std::string::npos) << answer.value;
    }
}

// The first endpoint answers 503 and check moves on to the second. There, both the literal and the
// percent-encoded placeholders are filled with linux, x86_64, run and 1.0.3, which gives the
// routed path. That makes exactly two requests.
TEST_F(Updater, CheckMovesOnToTheNextEndpointAndFillsItsVariables) {
    host_.clear();
    host_.route("/broken.json", [](const httplib::Request&, httplib::Response& r) { r.status = 503; });
    host_.route("/linux/x86_64/run/1.0.3/latest.json",
                [](const httplib::Request&, httplib::Response& r) { serve_json(r, single("1.0.4")); });
    start({host_.url("/broken.json"),
           host_.url("/{{target}}/%7B%7Barch%7D%7D/{{bundle_type}}/{{current_version}}/latest.json")});
    Answer answer = check();
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value["version"], "1.0.4");
    EXPECT_EQ(host_.requests().size(), 2u);
}

// A redirect through an address the endpoint itself could not have, anywhere in the chain, ends the check
// before that address is asked: whoever answers there could serve a manifest of their own.
TEST_F(Updater, CheckRefusesARedirectThroughAPlainHttpHop) {
    // serve sets up the redirect chain that begins at the endpoint. refused_path is the hop's
    // path, which the error must name in full.
    struct Chain {
        const char* name;
        std::function<void(ReleaseHost& host, ReleaseHost& hop)> serve; // the endpoint is /latest.json
        std::string refused_path;                                       // on the hop host
    };
    // In the first chain, the host sends the check to the hop, which would send it back. In the
    // second, a 301 to the localhost name is followed before a 307 leads to the hop.
    const Chain chains[] = {
        {"out and back",
         [](ReleaseHost& host, ReleaseHost& hop) {
             host.redirect("/latest.json", hop.url("/hop"));
             hop.redirect("/hop", host.url("/real.json"));
         },
         "/hop"},
        {"after an allowed hop",
         [](ReleaseHost& host, ReleaseHost& hop) {
             host.redirect("/latest.json", host.localhost_url("/moved.json"), 301);
             host.redirect("/moved.json", hop.url("/latest.json"), 307);
         },
         "/latest.json"},
    };
    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        host_.clear();
        hop_.clear();
        // Both hosts could serve a valid newer manifest, so following any refused hop would make
        // the check succeed instead.
        host_.route("/real.json",
                    [](const httplib::Request&, httplib::Response& r) { serve_json(r, single("1.0.4")); });
        hop_.route("/latest.json",
                   [](const httplib::Request&, httplib::Response& r) { serve_json(r, single("1.0.4")); });
        chain.serve(host_, hop_);
        start({host_.url("/latest.json")});
        Answer answer = check();
        ASSERT_FALSE(answer.ok) << answer.value;
        EXPECT_NE(answer.value.get<std::string>().find("the update address must use https: " +
                                                       hop_.url(chain.refused_path)),
                  std::string::npos)
            << answer.value;
        // An empty hop log shows the refusal comes before the hop is connected to.
        EXPECT_TRUE(hop_.requests().empty()) << "the refused address was asked";
    }
}

// With no endpoints there is nothing to ask. Only the failure is checked, not its text.
TEST_F(Updater, CheckWithoutEndpointsRejects) {
    start({});
    Answer answer = check();
    EXPECT_FALSE(answer.ok);
}

// ---- download and install
// ----------------------------------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
    // Splits on newlines. A last line without a newline is kept, and empty text gives no lines.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Polls every 20 ms. It is true as soon as the path exists, and false once the limit has passed
// without it.
bool wait_for_file(const fs::path& path, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Serves `path` as a chunked body: the package `copies` times over, or without end when `copies` is 0. A
// Content-Length header, when given, goes along; the chunked framing is what libcurl follows.
void serve_chunked(ReleaseHost& host, const std::string& path, std::size_t copies,
                   std::optional<std::size_t> content_length = std::nullopt) {
    // offset counts the bytes already sent, and every call writes one whole copy. With copies 2
    // and a package of n bytes, the calls at offsets 0 and n write, and the call at 2n ends the
    // body. With copies 0, writing goes on until the client stops reading.
    host.route(path, [=](const httplib::Request&, httplib::Response& response) {
        if (content_length)
            response.set_header("Content-Length", std::to_string(*content_length));
        response.set_chunked_content_provider(
            "application/octet-stream", [copies](std::size_t offset, httplib::DataSink& sink) {
                const std::string& package = g_release->package;
                if (copies != 0 && offset >= copies * package.size()) {
                    sink.done();
                    return true;
                }
                // Returns false once the client has gone, which ends the response.
                return sink.is_writable() && sink.write(package.data(), package.size());
            });
    });
}

// content_length chooses serve_package, which sends a length, instead of a chunked body with none.
struct Served {
    const char* name;
    bool content_length;
    // The manifest and the package are reached through redirects between allowed addresses, as release
    // hosts send a package address on to their storage.
    bool redirected = false;
};

class Install : public Updater, public ::testing::WithParamInterface<Served> {};

// When redirected, /go/latest.json leads to the manifest under the localhost name. The package
// goes from /dl to /storage on localhost, and a relative 307 then leads to /package.run. That adds
// up to two manifest requests and three package requests.
TEST_P(Install, DownloadsVerifiesStartsTheInstallerAndEndsTheLauncher) {
    host_.clear();
    const std::string& package = g_release->package;
    if (GetParam().content_length)
        serve_package("/package.run", package);
    else
        serve_chunked(host_, "/package.run", 1);
    std::uint64_t rid = 0;
    if (GetParam().redirected) {
        host_.redirect("/go/latest.json", host_.localhost_url("/latest.json"));
        host_.redirect("/dl/package.run", host_.localhost_url("/storage/package.run"), 302);
        host_.redirect("/storage/package.run", "/package.run", 307);
        rid = offer(host_.url("/dl/package.run"), g_release->signature, host_.url("/go/latest.json"));
    } else {
        rid = offer(host_.url("/package.run"), g_release->signature);
    }

    // The call is never answered: the launcher ends instead.
    auto answer = call("download_and_install", {{"rid", rid}, {"onEvent", 77}}, 0s);
    ASSERT_TRUE(wait_for_file(g_release->record, 20s)) << "the installer did not run";
    EXPECT_FALSE(answer.has_value());

    // Each argument is on its own line because the script prints one per line. "two words" stays a
    // single line, so it was passed as one argument. The pid to wait for is this test process,
    // since the plugin runs inside it.
    std::vector<std::string> expected = {"--unattended",
                                         "--update",
                                         install_dir_.string(),
                                         "--wait-pid",
                                         std::to_string(::getpid()),
                                         "--relaunch",
                                         "--",
                                         "--flag",
                                         "two words"};
    EXPECT_EQ(lines_of(read_file(g_release->record)), expected);

    // Exit hooks ran and the loop ended with 0 once the installer was running.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // The quit comes from a plugin thread after the installer starts, so this polls for up to ten
    // seconds.
    while (backend().quit_codes().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(backend().quit_codes(), std::vector<int>{0});

    // Started comes first, with contentLength as a number or null for the chunked body, and
    // Finished comes last. The chunkLength values of the Progress events in between must add up to
    // the package size.
    auto events = backend().events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front()["event"], "Started");
    EXPECT_EQ(events.front()["data"]["contentLength"],
              GetParam().content_length ? Json(package.size()) : Json(nullptr));
    EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
    std::uint64_t received = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], "Progress");
        received += events[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, package.size());

    // The manifest, then the package, each with its hops.
    auto requests = host_.requests();
    // Every request after the manifest's belongs to the package and must ask for octet-stream. The
    // last one must reach the real path.
    const std::size_t manifest_requests = GetParam().redirected ? 2 : 1;
    ASSERT_EQ(requests.size(), GetParam().redirected ? 5u : 2u);
    for (std::size_t i = manifest_requests; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].get_header_value("Accept"), "application/octet-stream");
        EXPECT_EQ(requests[i].get_header_value("User-Agent"), "quintara-launcher-updater/1.0.3");
    }
    EXPECT_EQ(requests.back().path, "/package.run");

    // The installer was written into one fresh private folder, which it owns from now on.
    std::vector<fs::path> folders{fs::directory_iterator(temp_root_), fs::directory_iterator()};
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(read_file(folders[0] / "quintara-hub-installer.run"), package);
}

INSTANTIATE_TEST_SUITE_P(Table, Install,
                         ::testing::Values(Served{"WithLength", true}, Served{"Chunked", false},
                                           Served{"Redirected", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What goes wrong, and a part of the rejection text.
struct BadInstall {
    // One row of the refused-install table. prepare serves whatever the row needs, runs check and
    // returns the rid; error is the text the refusal must contain.
    const char* name;
    std::function<std::uint64_t(Updater&, ReleaseHost&)>
        prepare; // serves the package, checks, returns the rid
    const char* error;
};

// prepare is a free lambda that gets the fixture as Updater&. It casts back to this class, which
// makes the needed protected members public.
class InstallRefused : public Updater, public ::testing::WithParamInterface<BadInstall> {
  public:
    using Updater::offer;
    using Updater::serve_package;
    fs::path install_dir() const { return install_dir_; }
    ReleaseHost& hop() { return hop_; }
    void limit_packages_to(std::uint64_t bytes) { max_package_bytes_ = bytes; }
};

TEST_P(InstallRefused, InstallsNothingAndKeepsTheLauncherRunning) {
    host_.clear();
    // host_ is passed again so a lambda can route on it without access to the fixture.
    std::uint64_t rid = GetParam().prepare(*this, host_);
    // The default wait of 30 seconds applies: a refusal must be answered.
    auto answer = call("download_and_install", {{"rid", rid}, {"onEvent", 77}});
    ASSERT_TRUE(answer.has_value()) << "not answered";
    ASSERT_FALSE(answer->ok);
    EXPECT_NE(answer->value.get<std::string>().find(GetParam().error), std::string::npos) << answer->value;
    EXPECT_TRUE(backend().quit_codes().empty());
    EXPECT_TRUE(temp_root_is_empty()) << "the downloaded file was left behind";
    EXPECT_TRUE(hop_.requests().empty()) << "an address the updater may not use was asked";
    // No more of the body was taken than the host announced, nor than a package may hold.
    std::optional<std::uint64_t> announced;
    std::uint64_t received = 0;
    for (const Json& event : backend().events()) {
        if (event["event"] == "Started" && event["data"]["contentLength"].is_number_unsigned())
            announced = event["data"]["contentLength"].get<std::uint64_t>();
        if (event["event"] == "Progress")
            received += event["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_LE(received, max_package_bytes_);
    EXPECT_LE(received, announced.value_or(received));
    // Gives an installer that was wrongly started time to write its record file before the check
    // for it.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(g_release->record)) << "the installer ran";
}

// Serves body at /package.run and offers that address with the given signature, returning the rid.
std::uint64_t offer_served(InstallRefused& t, ReleaseHost& host, std::string body,
                           const std::string& signature) {
    t.serve_package("/package.run", std::move(body));
    return t.offer(host.url("/package.run"), signature);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallRefused,
    ::testing::Values(
        BadInstall{"SignedByAnotherKey",
                   [](auto& t, auto& h) {
                       // The right package with a real signature, but from key b, while the
                       // setting holds key a's public key.
                       return offer_served(static_cast<InstallRefused&>(t), h, g_release->package,
                                           g_release->other_signature);
                   },
                   "another key"},
        BadInstall{"TamperedPackage",
                   [](auto& t, auto& h) {
                       std::string body = g_release->package;
                       // XOR with 0x20 flips one bit in the middle byte. The size stays the same,
                       // but the signature no longer matches.
                       body[body.size() / 2] ^= 0x20;
                       return offer_served(static_cast<InstallRefused&>(t), h, body, g_release->signature);
                   },
                   "does not match"},
        BadInstall{"SignatureNotBase64",
                   [](auto& t, auto& h) {
                       return offer_served(static_cast<InstallRefused&>(t), h, g_release->package,
                                           "%%%not-base64");
                   },
                   "not valid base64"},
        BadInstall{"TruncatedDownload",
                   [](auto& t, auto& h) {
                       h.route("/package.run", [](const httplib::Request&, httplib::Response& response) {
                           const std::string& package = g_release->package;
                           // The full size is announced, but only the first half is sent in one
                           // write. The next call returns false, so the body arrives shorter than
                           // its length.
                           response.set_content_provider(
                               package.size(), "application/octet-stream",
                               [&package](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   if (offset >= package.size() / 2)
                                       return false; // the connection breaks off
                                   sink.write(package.data() + offset, package.size() / 2 - offset);
                                   return true;
                               });
                       });
                       return static_cast<InstallRefused&>(t).offer(h.url("/package.run"),
                                                                    g_release->signature);
                   },
                   "error decoding response body"},
        BadInstall{"PackageNotFound",
                   [](auto& t, auto& h) {
                       // The offered path has no route, so the package request gets 404.
                       return static_cast<InstallRefused&>(t).offer(h.url("/missing.run"),
                                                                    g_release->signature);
                   },
                   "404 Not Found"},
        BadInstall{"PackageRedirectedThroughAPlainHttpHop",
                   [](auto& t, auto& h) {
                       // The hop would send the request back to a route that serves the real
                       // package, so only the refusal of the hop itself can make this fail.
                       auto& self = static_cast<InstallRefused&>(t);
                       // Out and back: the package itself comes from the release host.
                       h.redirect("/package.run", self.hop().url("/package.run"));
                       self.hop().redirect("/package.run", h.url("/stored.run"));
                       self.serve_package("/stored.run", g_release->package);
                       return self.offer(h.url("/package.run"), g_release->signature);
                   },
                   "the update address must use https: http://127.0.0.2:"},
        BadInstall{"BodyLongerThanItsContentLength",
                   [](auto& t, auto& h) {
                       // A body that says it is shorter than it is.
                       serve_chunked(h, "/package.run", 2, g_release->package.size() / 4);
                       return static_cast<InstallRefused&>(t).offer(h.url("/package.run"),
                                                                    g_release->signature);
                   },
                   "is longer than its announced"},
        BadInstall{"EndlessBodyWithoutLength",
                   [](auto& t, auto& h) {
                       auto& self = static_cast<InstallRefused&>(t);
                       // 2 * 1024 * 1024 is 2097152, the number the error must name. The body
                       // never ends, so only the limit stops the download.
                       self.limit_packages_to(2 * 1024 * 1024);
                       serve_chunked(h, "/package.run", 0);
                       return self.offer(h.url("/package.run"), g_release->signature);
                   },
                   "is larger than 2097152 bytes"},
        BadInstall{"AnnouncedLargerThanAPackageMayBe",
                   [](auto& t, auto& h) {
                       auto& self = static_cast<InstallRefused&>(t);
                       // One byte below the package's size. The package is served with its length,
                       // so the announcement alone is over the limit.
                       self.limit_packages_to(g_release->package.size() - 1);
                       return offer_served(self, h, g_release->package, g_release->signature);
                   },
                   "is larger than"},
        BadInstall{"PackageOverPlainHttp",
                   [](auto& t, auto&) {
                       // A plain http address under a name that is not a loopback host, so it is
                       // refused without any request.
                       return static_cast<InstallRefused&>(t).offer("http://updates.example.invalid/p.run",
                                                                    g_release->signature);
                   },
                   "must use https"},
        BadInstall{"NotAnInstalledCopy",
                   [](auto& t, auto& h) {
                       auto& self = static_cast<InstallRefused&>(t);
                       // SetUp wrote install-info. Removing it makes the folder no longer look
                       // like an installed copy.
                       fs::remove(self.install_dir() / "install-info");
                       return offer_served(self, h, g_release->package, g_release->signature);
                   },
                   "not an installed copy"},
        BadInstall{"UnknownRelease",
                   [](auto& t, auto& h) {
                       // The release is checked as usual, but the install asks for id 999, which
                       // the error text must name.
                       offer_served(static_cast<InstallRefused&>(t), h, g_release->package,
                                    g_release->signature);
                       return std::uint64_t{999};
                   },
                   "no update with id 999"}),
    [](const auto& info) { return std::string(info.param.name); });

// Single-quotes a path for sh. Each quote inside becomes '\'' (close, escaped quote, reopen); for
// example, a/it's becomes 'a/it'\''s'.
std::string quote(const fs::path& path) {
    std::string text = "'";
    for (char c : path.string())
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// The whole road on this machine: the installation made by the 1.0.3 installer is replaced by the 1.0.4
// installer that the plugin downloads, and the launcher comes back with its arguments.
TEST_F(Updater, TheRealInstallerReplacesTheInstallationAndStartsItAgain) {
    // The packaging scripts are two folders above the test fixtures.
    const fs::path packaging = fs::path(QH_TEST_FIXTURES).parent_path().parent_path() / "packaging";
    const fs::path launcher = dir_ / "stand-in-launcher";
    const fs::path started = dir_ / "started.txt";
    // It leaves the installer's exchange of the folders to the real launcher of this build.
    write_file(
        launcher,
        "#!/bin/sh\n[ \"${1-}\" != --exchange-folders ] || exec " +
            quote(fs::path(QH_BUILD_DIR) / "quintara-launcher") +
            " \"$@\"\n{ grep version \"$(dirname \"$0\")/install-info\"; printf '%s\\n' \"$@\"; } >> " +
            quote(started) + "\n");
    fs::permissions(launcher, fs::perms::owner_all);
    for (const char* version : {"1.0.3", "1.0.4"})
        ASSERT_EQ(run("bash " + quote(packaging / "make-installer") + " --no-strip --launcher " +
                      quote(launcher) + " --version " + version + " --out " +
                      quote(dir_ / (std::string(version) + ".run"))),
                  0);
    fs::remove_all(install_dir_);
    // HOME and the XDG folders point into the test folder, so the 1.0.3 install writes nothing
    // outside it.
    ASSERT_EQ(run("env HOME=" + quote(dir_) + " XDG_DATA_HOME=" + quote(dir_ / "data") +
                  " XDG_STATE_HOME=" + quote(dir_ / "state") + " sh " + quote(dir_ / "1.0.3.run") +
                  " --unattended --install " + quote(install_dir_)),
              0);
    // Only the 1.0.4 installer is signed, with key a, whose public key start_with configures.
    ASSERT_EQ(run("minisign -S -s " + (g_release->dir / "a.key").string() + " -m " +
                  quote(dir_ / "1.0.4.run") + " -x " + quote(dir_ / "1.0.4.minisig")),
              0);
    // The detached installer inherits this environment; its log goes here.
    ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);

    host_.clear();
    serve_package("/quintara-hub-1.0.4.run", read_file(dir_ / "1.0.4.run"));
    host_.route("/latest.json", [&](const httplib::Request&, httplib::Response& response) {
        serve_json(response, {{"version", "1.0.4"},
                              {"url", host_.url("/quintara-hub-1.0.4.run")},
                              {"signature", base64(read_file(dir_ / "1.0.4.minisig"))}});
    });
    // The "launcher" here is this test, which does not end: the installer is told to wait for a process that
    // has ended already, and is otherwise started as the plugin asks.
    pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    start_with({host_.url("/latest.json")}, g_release->pubkey_setting,
               [ended](const std::vector<std::string>& argv) {
                   std::vector<std::string> command = argv;
                   // Replaces the value after --wait-pid and starts the installer as the plugin
                   // would. The start fails if the plugin did not pass that option with a value.
                   auto pid = std::find(command.begin(), command.end(), "--wait-pid");
                   if (pid == command.end() || pid + 1 == command.end())
                       return shell::Result<void>(shell::Error{"no --wait-pid"});
                   pid[1] = std::to_string(ended);
                   return shell::start_detached(command);
               });
    // rid is 0 if check offered nothing; the failure then shows in the missing relaunch.
    std::uint64_t rid = check().value.value("rid", std::uint64_t{0});
    auto answer = call("download_and_install", {{"rid", rid}, {"onEvent", 77}}, 0s);
    EXPECT_FALSE(answer.has_value());

    bool relaunched = false;
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < deadline;) {
        if (read_file(started).find("two words") != std::string::npos) {
            relaunched = true;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    ::unsetenv("XDG_STATE_HOME");
    const std::string log = read_file(dir_ / "state" / "quintara-hub" / "update.log");
    ASSERT_TRUE(relaunched) << log;
    // Exactly one start is recorded, made from the 1.0.4 installation, with the launcher's own
    // arguments after the installer's.
    EXPECT_EQ(read_file(started), "version=1.0.4\n--flag\ntwo words\n");
    EXPECT_EQ(backend().quit_codes(), std::vector<int>{0});
    EXPECT_NE(log.find("updated " + install_dir_.string() + " to 1.0.4"), std::string::npos) << log;
    // The installer removed the temporary folder it was written into.
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !temp_root_is_empty() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(50ms);
    // The installer removes its folder after the relaunch, so this polls for up to ten more
    // seconds.
    EXPECT_TRUE(temp_root_is_empty());
}

TEST_F(Updater, InstallRefusesAnUnusableKeySetting) {
    host_.clear();
    serve_package("/package.run", g_release->package);
    host_.route("/latest.json", [&](const httplib::Request&, httplib::Response& response) {
        serve_json(
            response,
            {{"version", "1.0.4"}, {"url", host_.url("/package.run")}, {"signature", g_release->signature}});
    });
    // The key setting is not parsed at start or during check: check still offers the release, and
    // only the install fails, naming the public key.
    start({host_.url("/latest.json")}, "not a key");
    Answer handle = check();
    ASSERT_TRUE(handle.ok);
    auto answer = call("download_and_install", {{"rid", handle.value["rid"]}, {"onEvent", 77}});
    ASSERT_TRUE(answer && !answer->ok);
    EXPECT_NE(answer->value.get<std::string>().find("public key"), std::string::npos) << answer->value;
    // The refusal leaves no download behind.
    EXPECT_TRUE(temp_root_is_empty());
}

// An installation folder that is a mount point cannot be replaced: the install is refused before the package
// is asked for.
TEST_F(Updater, InstallRefusesAnInstallationThatIsAMountPointBeforeDownloading) {
    // The tmpfs hides the install-info written in SetUp, so it is written again on the mount. The
    // mount ends with this scope, before TearDown removes the folder.
    TestMount mount = TestMount::tmpfs(install_dir_, 1 << 20);
    if (!mount.mounted())
        GTEST_SKIP() << mount.reason();
    write_file(install_dir_ / "install-info", "version=1.0.3\n");
    host_.clear();
    serve_package("/package.run", g_release->package);
    std::uint64_t rid = offer(host_.url("/package.run"), g_release->signature);
    auto answer = call("download_and_install", {{"rid", rid}, {"onEvent", 77}});
    ASSERT_TRUE(answer && !answer->ok);
    // The exact refusal text, with the full path of the installation.
    EXPECT_EQ(answer->value, "the running launcher cannot update itself: " + install_dir_.string() +
                                 " is a mount point, and an update replaces the whole folder");
    for (const auto& request : host_.requests())
        EXPECT_NE(request.path, "/package.run") << "the package was downloaded";
    // No events means the download never started, which matches the missing package request.
    EXPECT_TRUE(backend().events().empty());
    EXPECT_TRUE(backend().quit_codes().empty());
    EXPECT_TRUE(temp_root_is_empty());
}

// An entry that the installer would carry over from another file system (it moves them only by renaming) is
// refused before the package is asked for. A mount deeper inside a folder carried over whole, or one that a
// link in the installation leads to, goes along with its entry, and the update goes ahead.
TEST_F(Updater, InstallRefusesEntriesToCarryOverFromAnotherFileSystemBeforeDownloading) {
    // A mount placed below the installation, and whether the install must be refused because of
    // it.
    struct Case {
        const char* name;
        const char* mount;                  // tmpfs or bind
        const char* at;                     // below the installation
        // The entry named in the refusal, or nullopt when the update must go ahead.
        std::optional<const char*> refused; // the entry the refusal names
        const char* link = nullptr;         // an entry of the installation that links to the mount
    };
    for (const Case& test : {
             Case{"a folder on another disk", "tmpfs", "Games", "Games"},
             Case{"a bind mount of the same file system", "bind", "Games", "Games"},
             Case{"a mount in a folder of the launcher's own", "tmpfs", "icons/hicolor/mine",
                  "icons/hicolor/mine"},
             Case{"a mount deeper in a folder carried over whole", "tmpfs", "clients/mop", std::nullopt},
             Case{"a link to another disk", "tmpfs", "../disk", std::nullopt, "Games"},
         }) {
        SCOPED_TRACE(test.name);
        fs::remove_all(install_dir_);
        // install-info lists icons and icons/hicolor as folders, which makes them the launcher's
        // own; a mount below them is named in full. A mount in clients is not named and does not
        // block the update.
        write_file(install_dir_ / "install-info", "version=1.0.3\nfolder=icons\nfolder=icons/hicolor\n");
        write_file(install_dir_ / "icons" / "hicolor" / "16x16" / "apps" / "quintara-hub.png", "icon");
        // lexically_normal turns "../disk" into dir_/disk, outside the installation, so that case
        // reaches the mount only through the link.
        const fs::path at = (install_dir_ / test.at).lexically_normal();
        fs::create_directories(at);
        fs::create_directories(dir_ / "elsewhere");
        // The previous case's TestMount ended with its loop pass. Its mount is gone before
        // remove_all clears the installation again.
        TestMount mount = std::string(test.mount) == "tmpfs" ? TestMount::tmpfs(at, 1 << 20)
                                                             : TestMount::bind(dir_ / "elsewhere", at);
        if (!mount.mounted())
            GTEST_SKIP() << mount.reason();
        if (test.link)
            fs::create_directory_symlink(at, install_dir_ / test.link);
        // Removed so wait_for_file sees this case's installer, not an earlier one. offer restarts
        // the plugin, retiring the previous one.
        fs::remove(g_release->record);
        host_.clear();
        serve_package("/package.run", g_release->package);
        std::uint64_t rid = offer(host_.url("/package.run"), g_release->signature);

        if (!test.refused) {
            // The answer is not awaited: the installer must run, and the record file shows that it
            // did.
            call("download_and_install", {{"rid", rid}, {"onEvent", 77}}, 0s);
            EXPECT_TRUE(wait_for_file(g_release->record, 20s)) << "the installer did not run";
            continue;
        }
        auto answer = call("download_and_install", {{"rid", rid}, {"onEvent", 77}});
        // The refusal must come before the package is requested, with no events, no quit and
        // nothing downloaded.
        ASSERT_TRUE(answer && !answer->ok);
        EXPECT_EQ(answer->value,
                  "the running launcher cannot update itself: " + (install_dir_ / *test.refused).string() +
                      " is on another file system than " + install_dir_.string() +
                      " (a mount point), and an update moves the folder's entries only by renaming");
        for (const auto& request : host_.requests())
            EXPECT_NE(request.path, "/package.run") << "the package was downloaded";
        EXPECT_TRUE(backend().events().empty());
        EXPECT_TRUE(backend().quit_codes().empty());
        EXPECT_TRUE(temp_root_is_empty());
    }
}

TEST_F(Updater, InstallArgumentsAreChecked) {
    // No check runs, so the endpoint is never fetched, and there is no release with any rid.
    start({"https://h/latest.json"});
    // Four argument sets must each be refused: none at all, no onEvent, rid given as a string, and
    // a negative rid.
    for (const Json& args : {Json::object(), Json{{"rid", 1}}, Json{{"rid", "1"}, {"onEvent", 2}},
                             Json{{"rid", -1}, {"onEvent", 2}}}) {
        auto answer = call("download_and_install", args);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok) << args;
    }
}

} // namespace
