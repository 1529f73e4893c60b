// The shell's core without a window: IPC envelope, delivery batches, events, task runtime, managed state,
// versions.
#include "shell/core/app.h"
#include "shell/core/config.h"
#include "shell/core/delivery_queue.h"
#include "shell/core/ipc.h"
#include "shell/core/json.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

using shell::Json;

TEST(Envelope, ParsesValueAndBytesPayloads) {
    // parse_envelope takes the text and the page token and returns either an Envelope or an
    // EnvelopeError. The payload is a variant: JSON from "payload", bytes decoded from a base64
    // "bytes" field ("AQID" is expected to give 1, 2, 3), or an empty object when neither field is
    // present.
    auto parsed = shell::parse_envelope(R"({"id":7,"cmd":"greet","token":"t","payload":{"name":"x"}})", "t");
    auto* envelope = std::get_if<shell::Envelope>(&parsed);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->id, 7u);
    EXPECT_EQ(envelope->command, "greet");
    EXPECT_EQ(std::get<Json>(envelope->payload), (Json{{"name", "x"}}));

    parsed = shell::parse_envelope(R"({"id":8,"cmd":"x","token":"t","bytes":"AQID"})", "t");
    envelope = std::get_if<shell::Envelope>(&parsed);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(envelope->payload), (std::vector<std::uint8_t>{1, 2, 3}));

    parsed = shell::parse_envelope(R"({"id":9,"cmd":"x","token":"t"})", "t");
    envelope = std::get_if<shell::Envelope>(&parsed);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(std::get<Json>(envelope->payload), Json::object());
}

struct BadEnvelope {
    std::string text;
    bool answerable; // it carries the page token ("t") and its id could be read, so the call gets a rejection
};

std::ostream& operator<<(std::ostream& out, const BadEnvelope& bad) {
    // gtest prints a failing row with this; at most 80 characters are shown, so a long row stays
    // readable.
    return out << bad.text.substr(0, 80);
}

class EnvelopeRejection : public ::testing::TestWithParam<BadEnvelope> {};

TEST_P(EnvelopeRejection, IsRejectedOrDropped) {
    // Every row must be refused. Whether the error carries an id decides whether the call is
    // answered with a rejection or the message is dropped silently; the message text is never
    // empty either way.
    auto parsed = shell::parse_envelope(GetParam().text, "t");
    auto* error = std::get_if<shell::EnvelopeError>(&parsed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id.has_value(), GetParam().answerable);
    EXPECT_FALSE(error->message.empty());
}

// An id is read only when it is a positive JSON integer (0, -1 and "1" are not), and the token has
// to match exactly. Once both hold, the error is answerable for a missing, non-string or empty
// command, bad base64, a non-string bytes field, or bytes and payload together. Text after the
// object, even behind a NUL byte, drops the message, because it is no single JSON document.
INSTANTIATE_TEST_SUITE_P(
    Table, EnvelopeRejection,
    ::testing::Values(
        BadEnvelope{"not json", false}, BadEnvelope{"", false}, BadEnvelope{"[1,2]", false},
        BadEnvelope{R"({"cmd":"greet","token":"t"})", false},
        BadEnvelope{R"({"id":-1,"cmd":"greet","token":"t"})", false},
        BadEnvelope{R"({"id":0,"cmd":"greet","token":"t"})", false},
        BadEnvelope{R"({"id":"1","cmd":"greet","token":"t"})", false},
        BadEnvelope{R"({"id":1,"token":"t"})", true}, BadEnvelope{R"({"id":1,"cmd":5,"token":"t"})", true},
        BadEnvelope{R"({"id":1,"cmd":"","token":"t"})", true}, BadEnvelope{R"({"id":1,"cmd":"x"})", false},
        BadEnvelope{R"({"id":1,"cmd":"x","token":"t","bytes":"@@"})", true},
        BadEnvelope{R"({"id":1,"cmd":"x","token":"t","bytes":5})", true},
        BadEnvelope{R"({"id":1,"cmd":"x","token":"t","bytes":"","payload":{}})", true},
        BadEnvelope{R"({"id":1,"cmd":"x","token":"t","payload":{}} trailing)", false},
        BadEnvelope{R"({"id":1,"cmd":"x","token":"t"})" + std::string(1, '\0') + "junk", false},
        // Without the page token nothing is answered, whatever else is wrong: an answer would settle the
        // page's pending call of that id.
        BadEnvelope{R"({"id":3})", false}, BadEnvelope{R"({"id":3,"cmd":"greet"})", false},
        BadEnvelope{R"({"id":3,"token":"forged"})", false}, BadEnvelope{R"({"id":3,"token":""})", false},
        BadEnvelope{R"({"id":3,"token":"T"})", false}, BadEnvelope{R"({"id":3,"token":"tt"})", false},
        BadEnvelope{R"({"id":3,"token":null})", false}, BadEnvelope{R"({"id":3,"token":["t"]})", false},
        BadEnvelope{R"({"id":3,"cmd":5,"token":"forged"})", false},
        BadEnvelope{R"({"id":3,"cmd":"x","token":"forged","bytes":"@@"})", false},
        BadEnvelope{R"({"id":3,"cmd":"x","token":"forged","bytes":"","payload":{}})", false},
        BadEnvelope{R"({"id":3,"cmd":"x","token":"forged","payload":{}})", false},
        BadEnvelope{R"({"id":3,"cmd":"x","token":"forged","payload":{"nested":[[[1]]]}})", false}));

// `depth` arrays inside each other around a 1.
std::string nested(int depth) {
    // nested(3) gives "[[[1]]]", three arrays with the innermost holding 1.
    return std::string(static_cast<std::size_t>(depth), '[') + "1" +
           std::string(static_cast<std::size_t>(depth), ']');
}

// What a message from the page may hold: strict JSON, at most kMaxJsonDepth levels deep. The envelope is
// one level and the payload object a second, so a value under a payload key may nest 126 levels.
struct OutsideDocument {
    std::string name;
    std::string text;
    // Whether parse_json must accept the text.
    bool accepted;
};

class OutsideJson : public ::testing::TestWithParam<OutsideDocument> {};

TEST_P(OutsideJson, IsReadOnlyWhenStrictAndShallowEnough) {
    // parse_json returns an empty result for any refused text, so has_value is the whole verdict.
    EXPECT_EQ(shell::parse_json(GetParam().text).has_value(), GetParam().accepted);
}

// Whitespace around the value is allowed. Exactly kMaxJsonDepth levels of arrays or objects pass,
// and one more fails. 200000 levels, closed or unclosed, must be refused without exhausting the
// stack. A NUL byte ends nothing: text after one, or one inside a string, makes the document
// invalid, as do comments, trailing text, a number beyond double range such as 1e400, and empty
// text.
INSTANTIATE_TEST_SUITE_P(
    Table, OutsideJson,
    ::testing::Values(OutsideDocument{"Object", R"({"a":[1,2.5,"x",null,true]})", true},
                      OutsideDocument{"WhitespaceAround", " \t\r\n{}\n", true},
                      OutsideDocument{"AtTheDepthLimit", nested(shell::kMaxJsonDepth), true},
                      OutsideDocument{"ObjectsAtTheDepthLimit",
                                      [] {
                                          // kMaxJsonDepth objects, each holding the next under key
                                          // "a", with the innermost value 1 and the same number of
                                          // closing braces.
                                          std::string text;
                                          for (int i = 0; i < shell::kMaxJsonDepth; ++i)
                                              text += R"({"a":)";
                                          return text + "1" + std::string(shell::kMaxJsonDepth, '}');
                                      }(),
                                      true},
                      OutsideDocument{"OneLevelTooDeep", nested(shell::kMaxJsonDepth + 1), false},
                      OutsideDocument{"FarTooDeep", nested(200000), false},
                      OutsideDocument{"TooDeepUnclosed", std::string(200000, '['), false},
                      OutsideDocument{"TextAfterANulByte", std::string("{\"a\":1}\0{\"b\":2}", 15), false},
                      OutsideDocument{"NulInsideAString", std::string("{\"a\":\"x\0\"}", 10), false},
                      OutsideDocument{"TrailingText", "{} x", false},
                      OutsideDocument{"Comment", "/* c */ {}", false},
                      OutsideDocument{"NumberOutOfRange", R"({"a":1e400})", false},
                      OutsideDocument{"Empty", "", false}),
    [](const auto& info) { return info.param.name; });

TEST(Envelope, PayloadsNestAsDeepAsTheLimitAllows) {
    auto message = [](int depth) {
        // The envelope and the payload object take two levels themselves, so a value nested
        // kMaxJsonDepth - 2 deep reaches the limit exactly.
        return R"({"id":1,"cmd":"plugin:store|set","token":"t","payload":{"key":"k","value":)" +
               nested(depth) + "}}";
    };
    auto deepest = shell::parse_envelope(message(shell::kMaxJsonDepth - 2), "t");
    ASSERT_TRUE(std::holds_alternative<shell::Envelope>(deepest));
    // At the limit the value comes through intact; it must equal the same text parsed directly.
    EXPECT_EQ(std::get<Json>(std::get<shell::Envelope>(deepest).payload)["value"],
              Json::parse(nested(shell::kMaxJsonDepth - 2)));
    // Deeper, and far deeper (copying or answering such a payload recursed past the end of the stack): the
    // message is dropped like any text that is no JSON object.
    for (int depth : {shell::kMaxJsonDepth - 1, 300000}) {
        // One level past the limit gives an error without an id, so the call is dropped rather
        // than answered, even though its id and token are valid.
        auto parsed = shell::parse_envelope(message(depth), "t");
        auto* error = std::get_if<shell::EnvelopeError>(&parsed);
        ASSERT_TRUE(error) << depth;
        EXPECT_FALSE(error->id.has_value());
    }
}

// Text that ends right before a page that cannot be read, so that reading one byte past it crashes.
class TextBeforeAGuardPage {
  public:
    // Maps two pages, makes the second unreadable, and copies the text to the end of the first, so
    // any read past the view's last byte faults. The test binary aborts on text longer than a page
    // or on a failed mmap or mprotect. page_ is declared first, so it is set before the mapping
    // that uses it.
    explicit TextBeforeAGuardPage(std::string_view text)
        : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
        memory_ = static_cast<char*>(
            ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (memory_ == MAP_FAILED || text.size() > page_ ||
            ::mprotect(memory_ + page_, page_, PROT_NONE) != 0)
            std::abort();
        std::memcpy(memory_ + page_ - text.size(), text.data(), text.size());
        view_ = std::string_view(memory_ + page_ - text.size(), text.size());
    }
    // Unmaps both pages, the protected one included.
    ~TextBeforeAGuardPage() { ::munmap(memory_, 2 * page_); }
    // Copying is deleted so that two objects never unmap the same memory.
    TextBeforeAGuardPage(const TextBeforeAGuardPage&) = delete;
    TextBeforeAGuardPage& operator=(const TextBeforeAGuardPage&) = delete;
    std::string_view view() const { return view_; }

  private:
    std::size_t page_;
    char* memory_ = nullptr;
    std::string_view view_;
};

TEST(Envelope, OnlyThePagesOwnTokenPasses) {
    // is_page_token must accept only the identical 48-character token. A prefix, the token plus
    // one character, a same-length string with a different last character, and 48 NUL bytes all
    // fail.
    const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef";
    struct Sent {
        std::string token;
        bool passes;
    };
    for (const auto& [sent, passes] : std::vector<Sent>{{token, true},
                                                        {"", false},
                                                        {"0", false},
                                                        {token.substr(0, 20), false},
                                                        {token.substr(0, 47), false},
                                                        {token + "0", false},
                                                        {token.substr(0, 47) + "0", false},
                                                        {std::string(48, '\0'), false}}) {
        EXPECT_EQ(shell::is_page_token(sent, token), passes) << '"' << sent << '"';
        // A shorter token is refused without reading past its end (the comparison once read as many bytes
        // as the page token has).
        TextBeforeAGuardPage guarded(sent);
        // The same candidate, this time ending right before the guard page, so reading beyond its
        // own length would crash the test.
        EXPECT_EQ(shell::is_page_token(guarded.view(), token), passes) << '"' << sent << '"';
    }
}

TEST(Envelope, OversizedMessageIsDroppedUnread) {
    // The payload alone is kMaxIpcMessageBytes long, so the message is over the limit. Although it
    // is otherwise valid and carries the token, it is refused without an id.
    std::string huge =
        R"({"id":1,"cmd":"x","token":"t","payload":")" + std::string(shell::kMaxIpcMessageBytes, 'a') + "\"}";
    auto parsed = shell::parse_envelope(huge, "t");
    auto* error = std::get_if<shell::EnvelopeError>(&parsed);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->id.has_value());
}

TEST(Envelope, DeliveryScriptIsOneOrderedBatch) {
    // All deliveries go into one __deliver call, which runs only if window.__QH_INTERNALS__
    // exists. An answer is written as kind, id, ok flag and value; a callback as kind, id and
    // value, with its flag left out. "</script>" and U+2028 are expected unescaped in the script.
    std::string script =
        shell::delivery_script({{shell::Delivery::Kind::Answer, 3, false, Json("</script>\u2028")},
                                {shell::Delivery::Kind::Callback, 9, true, Json{{"a", 1}}}});
    EXPECT_EQ(script, "window.__QH_INTERNALS__&&window.__QH_INTERNALS__.__deliver([[\"answer\",3,false,\"</"
                      "script>\u2028\"],"
                      "[\"callback\",9,{\"a\":1}]]);");
    // Invalid UTF-8 in a value is replaced, not thrown.
    EXPECT_NO_THROW(
        shell::delivery_script({{shell::Delivery::Kind::Answer, 1, true, Json(std::string("\xff"))}}));
}

TEST(DeliveryQueue, OneBatchInFlightAndWhatCameMeanwhileAsTheNext) {
    using Kind = shell::Delivery::Kind;
    // At most one batch is in flight. take_batch hands out everything queued and marks it in
    // flight; until evaluation_ended gets the current page id, take_batch returns nothing while
    // new items keep queuing in order.
    shell::DeliveryQueue queue;
    auto ids = [](const std::vector<shell::Delivery>& batch) {
        std::vector<std::uint64_t> out;
        for (const auto& item : batch)
            out.push_back(item.id);
        return out;
    };
    EXPECT_TRUE(queue.take_batch().empty());

    // What is queued before the first evaluation goes out as one batch, answers and callbacks in their order.
    queue.push({Kind::Callback, 1, true, Json(1)});
    queue.push({Kind::Answer, 2, false, Json("no")});
    queue.push({Kind::Callback, 3, true, Json(3)});
    auto first = queue.take_batch();
    EXPECT_EQ(ids(first), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(first[1].kind, Kind::Answer);
    EXPECT_FALSE(first[1].ok);
    EXPECT_TRUE(queue.in_flight());

    // While it runs, nothing more goes out; what comes meanwhile waits, in order.
    for (std::uint64_t id = 4; id <= 9; ++id)
        queue.push({id % 2 ? Kind::Answer : Kind::Callback, id, true, Json(id)});
    EXPECT_TRUE(queue.take_batch().empty());
    EXPECT_FALSE(queue.empty());

    // Its end (done or failed alike) lets everything that waits go as the next batch.
    queue.evaluation_ended(queue.page());
    EXPECT_EQ(ids(queue.take_batch()), (std::vector<std::uint64_t>{4, 5, 6, 7, 8, 9}));
    // With nothing queued, take_batch returns empty and does not mark a batch in flight, so the
    // queue stays idle.
    queue.evaluation_ended(queue.page());
    EXPECT_FALSE(queue.in_flight());
    EXPECT_TRUE(queue.take_batch().empty());
    EXPECT_FALSE(queue.in_flight());
}

TEST(DeliveryQueue, ANewPageGetsNothingMeantForTheOldOne) {
    using Kind = shell::Delivery::Kind;
    shell::DeliveryQueue queue;
    auto ids = [](const std::vector<shell::Delivery>& batch) {
        std::vector<std::uint64_t> out;
        for (const auto& item : batch)
            out.push_back(item.id);
        return out;
    };
    // page() identifies the current page. push_to tags a delivery with a page; push uses the
    // current one.
    const std::uint64_t old_page = queue.page();
    queue.push_to(old_page, {Kind::Callback, 10, true, Json()});
    ASSERT_EQ(queue.take_batch().size(), 1u);
    queue.push_to(old_page, {Kind::Answer, 11, true, Json()});

    // The old page is gone (reloaded, or its web process ended): what waited for it is dropped, and its
    // evaluation in flight, which may never end, no longer holds the next batch back.
    queue.new_page();
    // new_page gives a new id, drops what was queued, and clears the batch in flight.
    EXPECT_NE(queue.page(), old_page);
    EXPECT_FALSE(queue.in_flight());
    EXPECT_TRUE(queue.take_batch().empty());

    // A late answer to a call of the old page never reaches the new one, whose call ids start over.
    queue.push_to(old_page, {Kind::Answer, 11, true, Json("late")});
    queue.push({Kind::Callback, 1, true, Json()});
    queue.push_to(queue.page(), {Kind::Answer, 2, true, Json()});
    auto batch = queue.take_batch();
    EXPECT_EQ(ids(batch), (std::vector<std::uint64_t>{1, 2}));

    // The end of the old page's evaluation does not end the new page's.
    queue.push({Kind::Callback, 3, true, Json()});
    // An end reported for a stale page id is ignored; only the current page's id clears the batch
    // in flight.
    queue.evaluation_ended(old_page);
    EXPECT_TRUE(queue.in_flight());
    EXPECT_TRUE(queue.take_batch().empty());
    queue.evaluation_ended(queue.page());
    EXPECT_EQ(ids(queue.take_batch()), (std::vector<std::uint64_t>{3}));
}

TEST(EventBus, ListenersByEventAndWindow) {
    shell::EventBus bus;
    // listen returns a handle for each listener, and listeners filters by event and, if given, by
    // window. unlisten succeeds once, and only under the event the handle was made for.
    // forget_window removes every listener of that window.
    auto a = bus.listen("download-progress", "main", 11);
    auto b = bus.listen("download-progress", "other", 12);
    bus.listen("other-event", "main", 13);
    EXPECT_EQ(bus.listeners("download-progress").size(), 2u);
    EXPECT_EQ(bus.listeners("download-progress", "main").size(), 1u);
    EXPECT_TRUE(bus.unlisten("download-progress", a));
    EXPECT_FALSE(bus.unlisten("download-progress", a));
    EXPECT_FALSE(bus.unlisten("other-event", b));
    bus.forget_window("other");
    EXPECT_TRUE(bus.listeners("download-progress").empty());
    EXPECT_TRUE(shell::is_valid_event_name("download-progress"));
    EXPECT_FALSE(shell::is_valid_event_name("bad name"));
    EXPECT_FALSE(shell::is_valid_event_name(""));
}

TEST(TaskRuntime, StartsOneWorkerPerProcessorAtTheFirstSpawn) {
    // No worker starts before the first spawn. Then there is one per hardware thread, and at least
    // one, since hardware_concurrency may report 0. Each wait polls for at most five seconds. A
    // task that throws must leave the workers able to run the next task.
    shell::TaskRuntime runtime;
    EXPECT_EQ(runtime.worker_count(), 0u);
    std::atomic<int> done{0};
    for (int i = 0; i < 64; ++i)
        runtime.spawn([&] { done.fetch_add(1); });
    unsigned expected = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(runtime.worker_count(), expected);
    for (int i = 0; i < 500 && done.load() < 64; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(done.load(), 64);
    runtime.spawn([] { throw std::runtime_error("a failing task must not end the pool"); });
    runtime.spawn([&] { done.fetch_add(1); });
    for (int i = 0; i < 500 && done.load() < 65; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(done.load(), 65);
}

TEST(TaskRuntime, EndingWhileATaskRunsLeavesTheWorkersSafe) {
    // The flags are held in shared_ptrs that the task copies, so they outlive whatever the task
    // outlives.
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        shell::TaskRuntime runtime;
        runtime.spawn([started, release, finished] {
            started->store(true);
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            finished->store(true);
        });
        for (int i = 0; i < 1000 && !started->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(started->load());
        runtime.spawn([] {});
    } // destroyed while the first task is still running
    release->store(true);
    for (int i = 0; i < 500 && !finished->load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(finished->load());
}

TEST(ManagedState, OneValuePerType) {
    // manage keeps one shared_ptr per type; a second int is refused and the first is kept. get
    // returns null for a type that was never managed.
    shell::ManagedState state;
    auto first = std::make_shared<int>(1);
    EXPECT_TRUE(state.manage(first));
    EXPECT_FALSE(state.manage(std::make_shared<int>(2)));
    EXPECT_EQ(state.get<int>(), first);
    EXPECT_EQ(state.get<double>(), nullptr);
}

TEST(Responder, AnswersOnce) {
    int answers = 0;
    shell::Responder responder([&](bool, Json) { ++answers; });
    // A copy shares the answered state: after resolve on the original, reject on the copy does not
    // call the callback again, and the copy reports answered.
    shell::Responder copy = responder;
    responder.resolve(1);
    copy.reject("late");
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(copy.answered());
}

struct VersionOrder {
    const char* lower;
    const char* higher;
};

class SemVerOrder : public ::testing::TestWithParam<VersionOrder> {};

TEST_P(SemVerOrder, OrdersBySemanticVersionRules) {
    auto lower = shell::parse_semver(GetParam().lower);
    auto higher = shell::parse_semver(GetParam().higher);
    ASSERT_TRUE(lower && higher);
    // compare_semver returns a negative or positive value, so each pair is checked in both
    // directions.
    EXPECT_LT(shell::compare_semver(*lower, *higher), 0);
    EXPECT_GT(shell::compare_semver(*higher, *lower), 0);
}

// Numeric parts compare as numbers (9 before 10). A pre-release comes before its release, more
// identifiers rank higher when the rest is equal, numeric identifiers rank below alphanumeric
// ones, and numeric identifiers compare as numbers (2 before 11).
INSTANTIATE_TEST_SUITE_P(Table, SemVerOrder,
                         ::testing::Values(VersionOrder{"1.0.3", "1.0.4"}, VersionOrder{"1.0.9", "1.0.10"},
                                           VersionOrder{"1.9.0", "2.0.0"},
                                           VersionOrder{"1.0.0-alpha", "1.0.0"},
                                           VersionOrder{"1.0.0-alpha", "1.0.0-alpha.1"},
                                           VersionOrder{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                                           VersionOrder{"1.0.0-beta.2", "1.0.0-beta.11"},
                                           VersionOrder{"1.0.0-rc.1", "1.0.0"}));

TEST(SemVer, RejectsMalformedVersions) {
    // Refused: fewer or more than three parts, leading zeros in numbers or in numeric pre-release
    // identifiers, an empty pre-release or build, a "v" prefix, and non-numeric parts. Build
    // metadata is kept by to_string but ignored by compare_semver.
    for (const char* text :
         {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0+", "v1.0.0", "1.0.x", "1..0", "1.0.0-01"})
        EXPECT_FALSE(shell::parse_semver(text).ok()) << text;
    auto version = shell::parse_semver("1.2.3-beta.1+build.5");
    ASSERT_TRUE(version);
    EXPECT_EQ(shell::to_string(*version), "1.2.3-beta.1+build.5");
    EXPECT_EQ(shell::compare_semver(*version, *shell::parse_semver("1.2.3-beta.1")), 0);
}

TEST(AppConfig, RejectsAMalformedVersionOrWindow) {
    // A version that is not semantic, or a window whose width is a string, makes parse_app_config
    // fail for the whole config.
    Json base = {{"productName", "Quintara Hub"}, {"version", "1.0.3"}, {"identifier", "a.b.c"}};
    EXPECT_TRUE(shell::parse_app_config(base).ok());
    Json bad_version = base;
    bad_version["version"] = "one";
    EXPECT_FALSE(shell::parse_app_config(bad_version).ok());
    Json bad_window = base;
    bad_window["app"]["windows"] = Json::array({Json{{"width", "wide"}}});
    EXPECT_FALSE(shell::parse_app_config(bad_window).ok());
}

} // namespace
