// The command interface: names, argument reading and the exact rejection texts.
#include "shell/core/app.h"
#include "src/downloader/download_state.h"
#include "src/lib.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using shell::Json;

// Holds the ok flag and the value that the responder receives.
struct Answer {
    bool ok = false;
    Json value;
};

class DispatchTest : public ::testing::Test {
  protected:
    // The DownloadState is managed in the shared state so that cancel_download can find it. The
    // fixture keeps its own pointer to read the flag afterwards. No plugins are given, so only
    // dispatch_command handles commands.
    DispatchTest() {
        auto state = std::make_shared<shell::ManagedState>();
        download_state_ = std::make_shared<quintara::DownloadState>();
        state->manage(download_state_);
        shell::AppContext context;
        context.config.identifier = "test.quintara.launcher";
        app_ = std::make_unique<shell::AppHandle>(std::move(context),
                                                  std::vector<std::unique_ptr<shell::Plugin>>{}, state,
                                                  &quintara::dispatch_command);
    }

    // Routes one call the way the page's calls are routed and returns its answer.
    std::optional<Answer> call(const std::string& command, shell::Payload payload) {
        // Only an answer given before route returns is captured. An empty result means no answer
        // came during the call, and tests assert that one did.
        std::optional<Answer> answer;
        shell::Invocation invocation;
        invocation.command = command;
        invocation.payload = std::move(payload);
        // Every call comes from the window labelled main.
        invocation.window_label = "main";
        invocation.responder = shell::Responder([&](bool ok, Json value) {
            answer = Answer{ok, std::move(value)};
        });
        app_->route(std::move(invocation));
        return answer;
    }

    std::shared_ptr<quintara::DownloadState> download_state_;
    std::unique_ptr<shell::AppHandle> app_;
};

struct RejectionCase {
    const char* command;
    Json payload;
    const char* rejection;
};

// Combines the fixture with the parameter table, so each RejectionCase runs against a new
// AppHandle.
class DispatchRejection : public DispatchTest, public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(DispatchRejection, RejectsWithTheExactText) {
    const auto& c = GetParam();
    auto answer = call(c.command, c.payload);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->value, Json(c.rejection));
}

// Names must match exactly: a different case, a trailing space (kept in the text, hence the two
// spaces), a suffix, an empty name and an unknown plugin prefix all give "not found". Keys are
// case-sensitive, an array payload counts as having no keys, and arguments are read in order, so
// the first bad one names the error.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatchRejection,
    ::testing::Values(
        // Names match whole, byte for byte.
        RejectionCase{"Greet", Json{{"name", "x"}}, "Command Greet not found"},
        RejectionCase{"greet ", Json{{"name", "x"}}, "Command greet  not found"},
        RejectionCase{"launch_client2", Json{{"path", "/bin/true"}}, "Command launch_client2 not found"},
        RejectionCase{"", Json::object(), "Command  not found"},
        RejectionCase{"plugin:nothing|here", Json::object(), "Command plugin:nothing|here not found"},
        // The first argument that cannot be read decides.
        RejectionCase{
            "check_realmlist", Json::object(),
            "invalid args `clientPath` for command `check_realmlist`: command check_realmlist missing "
            "required key clientPath"},
        RejectionCase{
            "check_realmlist", Json{{"clientPath", "/x/Wow.exe"}},
            "invalid args `realmType` for command `check_realmlist`: command check_realmlist missing "
            "required key realmType"},
        RejectionCase{
            "fix_realmlist", Json{{"clientpath", "/x"}, {"realmType", "mop"}},
            "invalid args `clientPath` for command `fix_realmlist`: command fix_realmlist missing required "
            "key clientPath"},
        RejectionCase{
            "check_realmlist", Json::array({"/x", "mop"}),
            "invalid args `clientPath` for command `check_realmlist`: command check_realmlist missing "
            "required key clientPath"},
        RejectionCase{
            "launch_client", Json{{"path", 42}},
            "invalid args `path` for command `launch_client`: invalid type: integer `42`, expected a string"},
        RejectionCase{
            "launch_client", Json{{"path", -7}},
            "invalid args `path` for command `launch_client`: invalid type: integer `-7`, expected a string"},
        RejectionCase{
            "launch_client", Json{{"path", 1.5}},
            "invalid args `path` for command `launch_client`: invalid type: floating point `1.5`, expected "
            "a string"},
        RejectionCase{
            "launch_client", Json{{"path", true}},
            "invalid args `path` for command `launch_client`: invalid type: boolean `true`, expected a "
            "string"},
        RejectionCase{
            "launch_client", Json{{"path", nullptr}},
            "invalid args `path` for command `launch_client`: invalid type: null, expected a string"},
        RejectionCase{
            "launch_client", Json{{"path", Json::array()}},
            "invalid args `path` for command `launch_client`: invalid type: sequence, expected a string"},
        RejectionCase{
            "launch_client", Json{{"path", Json::object()}},
            "invalid args `path` for command `launch_client`: invalid type: map, expected a string"},
        RejectionCase{
            "greet", Json{{"name", 5}},
            "invalid args `name` for command `greet`: invalid type: integer `5`, expected a borrowed "
            "string"},
        RejectionCase{
            "check_realmlist", Json{{"clientPath", "/x/Wow.exe"}, {"realmType", Json::array()}},
            "invalid args `realmType` for command `check_realmlist`: invalid type: sequence, expected a "
            "string"}));

// A bytes payload has no keys, so the first argument, name, is reported.
TEST_F(DispatchTest, BytesPayloadIsRejectedForEveryKeyedCommand) {
    auto answer = call("greet", std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value,
              Json("invalid args `name` for command `greet`: command greet expected a value for key "
                   "name but the IPC call used a bytes payload"));
}

// Extra keys are ignored and spaces are kept: "Hello, " plus "  Ada " plus "!" gives "Hello,   Ada
// !". Only the start is checked, so text may follow.
TEST_F(DispatchTest, GreetAddressesTheNameUnchanged) {
    auto answer = call("greet", Json{{"name", "  Ada "}, {"extra", 1}});
    ASSERT_TRUE(answer && answer->ok);
    ASSERT_TRUE(answer->value.is_string());
    EXPECT_TRUE(answer->value.get<std::string>().starts_with("Hello,   Ada !"));
}

// cancel_download reads no arguments, so null, an empty object, an unrelated key and even an empty
// bytes payload all set the flag. The flag is reset before each call so that every call proves it
// on its own.
TEST_F(DispatchTest, CancelDownloadSetsTheFlagWhateverItIsGiven) {
    for (const shell::Payload& payload :
         {shell::Payload(Json()), shell::Payload(Json::object()), shell::Payload(Json{{"unrelated", 1}}),
          shell::Payload(std::vector<std::uint8_t>{})}) {
        download_state_->cancel_flag->store(false);
        auto answer = call("cancel_download", payload);
        ASSERT_TRUE(answer && answer->ok);
        EXPECT_TRUE(answer->value.is_null());
        EXPECT_TRUE(download_state_->cancel_flag->load());
    }
}

// For an unknown name dispatch_command returns false without answering, which leaves the "not
// found" answer seen in the table to route.
TEST_F(DispatchTest, UnknownNamesLeaveTheInvocationUnansweredByTheHandler) {
    shell::Invocation invocation;
    invocation.command = "nope";
    bool answered = false;
    invocation.responder = shell::Responder([&](bool, Json) { answered = true; });
    EXPECT_FALSE(quintara::dispatch_command(invocation));
    EXPECT_FALSE(answered);
}

// A path that does not exist gives found false and value null. Keys must come out in insertion
// order, not alphabetical order, so Json must keep the order in which they were set.
TEST_F(DispatchTest, RealmCheckAnswersItsRecordInKeyOrder) {
    auto answer =
        call("check_realmlist", Json{{"clientPath", "/nonexistent/dir/Wow.exe"}, {"realmType", "mop"}});
    ASSERT_TRUE(answer && answer->ok);
    std::vector<std::string> keys;
    for (auto it = answer->value.begin(); it != answer->value.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"found", "value", "is_correct", "expected"}));
    EXPECT_EQ(answer->value["found"], false);
    EXPECT_TRUE(answer->value["value"].is_null());
}

// A string is quoted with its quote escaped, 2.0 keeps its ".0", and the largest unsigned 64-bit
// value is printed exactly, without going through floating point.
TEST(DescribeUnexpected, MatchesTheJsonReaderWording) {
    EXPECT_EQ(shell::describe_unexpected(Json("a\"b")), "string \"a\\\"b\"");
    EXPECT_EQ(shell::describe_unexpected(Json(0.1)), "floating point `0.1`");
    EXPECT_EQ(shell::describe_unexpected(Json(2.0)), "floating point `2.0`");
    EXPECT_EQ(shell::describe_unexpected(Json(18446744073709551615ull)), "integer `18446744073709551615`");
}

} // namespace
