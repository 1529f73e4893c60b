// The sign-in token in a real Secret Service: gnome-keyring on a private session bus, unlocked with a test
// password. Read, store, replace and delete, without the main loop ever waiting for the store.
#include "plugin_harness.h"
#include "session_bus.h"
#include "shell/plugins/credentials_plugin.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using qh_test::Answer;
using shell::Json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The bus and an unlocked keyring for the whole program.
struct Keyring {
    // Members are built in declaration order, so the bus and the temporary home exist before the
    // constructor body starts the daemon; on destruction the order reverses, and the daemon goes
    // first.
    qh_test::SessionBus bus;
    qh_test::TempDir home;
    qh_test::ChildProcess daemon;

    Keyring() {
        // The runtime folder gets owner-only permissions before XDG_RUNTIME_DIR names it, and
        // XDG_DATA_HOME points into the same temporary home, so the keyring's files end up under
        // home.path(), where the file test below searches for the token.
        fs::create_directories(home.path() / "run");
        fs::permissions(home.path() / "run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (home.path() / "run").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        ::unsetenv("DISPLAY");
        // With --unlock, gnome-keyring-daemon reads an unlock password from standard input; the
        // address of this one is handed to ChildProcess together with the command line.
        const std::string password = "test-password";
        daemon = qh_test::ChildProcess(
            {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, &password);
        // Polls every 20 ms for at most 15 seconds until some process owns org.freedesktop.secrets
        // on the private bus. Only then can the plugin reach the store. On timeout it throws, so
        // the first keyring() call fails.
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!bus.has_owner("org.freedesktop.secrets")) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("gnome-keyring-daemon did not take its bus name");
            std::this_thread::sleep_for(20ms);
        }
    }
};

// The object is built on the first call, from the first SetUp, and is shared by every later test,
// so the daemon starts once per program.
Keyring& keyring() {
    // Under C++11 rules this initialization is thread-safe. If the constructor throws, the static
    // stays unbuilt and the next call tries again.
    static Keyring instance;
    return instance;
}

// What secret-tool, another client of the same Secret Service, finds under the account attribute.
std::string lookup_with_secret_tool() {
    std::string output;
    // Standard error is discarded so that an error message cannot be read as a token. A failed
    // popen gives an empty string, the same result as a lookup that finds nothing.
    FILE* pipe = ::popen("secret-tool lookup account sign-in-token 2>/dev/null", "r");
    if (!pipe)
        return output;
    std::array<char, 256> buffer{};
    // fgets stops after 255 characters or a newline, so longer output arrives in several chunks,
    // all appended in order.
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    ::pclose(pipe);
    return output;
}

bool file_contains(const fs::path& folder, const std::string& needle) {
    std::error_code error;
    // With the error_code overload, a missing or unreadable folder gives an empty walk and a false
    // result instead of an exception. Each regular file is read whole, as raw bytes, and searched
    // for the needle.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        if (text.str().find(needle) != std::string::npos)
            return true;
    }
    return false;
}

class CredentialsPluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets a new harness but the same keyring. The delete call clears any token a
        // previous test left, so every test starts with an empty store.
        keyring();
        harness_ = std::make_unique<qh_test::Harness>(
            qh_test::plugin_list(std::make_unique<shell::CredentialsPlugin>()));
        ASSERT_EQ(harness_->setup_error(), "");
        ASSERT_TRUE(harness_->call("plugin:credentials|delete").ok);
    }
    // Adds the plugin:credentials| prefix, so tests pass only the bare command; the payload
    // defaults to an empty object.
    Answer call(const std::string& command, Json payload = Json::object()) {
        return harness_->call("plugin:credentials|" + command, std::move(payload));
    }
    std::unique_ptr<qh_test::Harness> harness_;
};

TEST_F(CredentialsPluginTest, StoresReplacesReadsAndDeletesTheToken) {
    struct Step {
        std::string command;
        Json payload;
        Json answer;
    };
    // The steps run in order against one store. Each get answers the token most recently set, or
    // null when none is stored. Set and delete answer null.
    const std::vector<Step> steps = {
        {"get", Json::object(), nullptr},
        {"set", {{"token", "tok-first-7f3a"}}, nullptr},
        {"get", Json::object(), "tok-first-7f3a"},
        {"set", {{"token", "tok-second-91bc"}}, nullptr},
        {"get", Json::object(), "tok-second-91bc"},
        {"delete", Json::object(), nullptr},
        {"get", Json::object(), nullptr},
        {"delete", Json::object(), nullptr}, // nothing stored: still fine
    };
    for (const auto& step : steps) {
        Answer answer = call(step.command, step.payload);
        EXPECT_TRUE(answer.ok) << step.command << ": " << answer.value.dump();
        EXPECT_EQ(answer.value, step.answer) << step.command;
    }
}

TEST_F(CredentialsPluginTest, TheTokenLivesInTheSecretServiceAndInNoFile) {
    ASSERT_TRUE(call("set", {{"token", "tok-visible-only-there"}}).ok);
    EXPECT_EQ(lookup_with_secret_tool(), "tok-visible-only-there");
    // Searches the harness data folder's parent and the keyring's home, so neither the plugin's
    // files nor the keyring's files may hold the token as plain bytes.
    EXPECT_FALSE(file_contains(harness_->data_dir().parent_path(), "tok-visible-only-there"));
    EXPECT_FALSE(file_contains(keyring().home.path(), "tok-visible-only-there"));
    ASSERT_TRUE(call("delete").ok);
    // After delete, the other client also finds nothing, so the removal reached the shared store.
    EXPECT_EQ(lookup_with_secret_tool(), "");
}

TEST_F(CredentialsPluginTest, CallsReturnAtOnceAndAnswerFromTheMainLoop) {
    auto slot = harness_->send("plugin:credentials|set", {{"token", "tok-async"}});
    // Nothing has waited for the secret store: the answer comes only once the loop runs.
    EXPECT_FALSE(slot.get().has_value());
    // The result is asserted, so a wait that gives up fails the test here instead of reading an
    // empty slot below.
    ASSERT_TRUE(qh_test::run_loop_until([&] { return slot.get().has_value(); }));
    EXPECT_TRUE(slot.get()->ok);
    EXPECT_EQ(call("get").value, "tok-async");
}

TEST_F(CredentialsPluginTest, RefusesATokenThatIsNotText) {
    // A missing key, a number and null are each refused. The get afterwards shows that no refused
    // call stored anything.
    for (const Json& payload : {Json::object(), Json{{"token", 5}}, Json{{"token", nullptr}}}) {
        Answer answer = call("set", payload);
        EXPECT_FALSE(answer.ok) << payload.dump();
    }
    EXPECT_EQ(call("get").value, nullptr);
}

TEST(CredentialsSetup, NeedsAnIdentifier) {
    shell::AppContext context;
    context.config = qh_test::test_config();
    // With an empty identifier the plugin's setup must report an error.
    context.config.identifier = "";
    qh_test::Harness harness(qh_test::plugin_list(std::make_unique<shell::CredentialsPlugin>()),
                             std::move(context));
    EXPECT_NE(harness.setup_error(), "");
}

} // namespace
