// The key-value store on real files in a temporary data folder: auto-save, shared documents, save on exit,
// writes that survive a crash, and files that are not JSON.
#include "plugin_harness.h"
#include "shell/core/ipc.h"
#include "shell/core/json.h"
#include "shell/plugins/store_file.h"
#include "shell/plugins/store_plugin.h"
#include "test_files.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qh_test::Answer;
using qh_test::Harness;
using shell::Json;
namespace fs = std::filesystem;
using qh_test::read_file;
using qh_test::write_file;
using namespace std::chrono_literals;

// Reads the whole file and parses it, so expectations compare documents rather than their
// formatting.
Json read_json(const fs::path& path) {
    return Json::parse(read_file(path));
}

// Returns bare file names, sorted so that comparisons do not depend on directory order. The
// error_code overload makes a missing folder yield an empty list instead of an exception.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class StorePluginTest : public ::testing::Test {
  protected:
    // The harness registers only the store plugin and gives the test a temporary data folder,
    // which file() resolves names against.
    StorePluginTest() : harness_(qh_test::plugin_list(std::make_unique<shell::StorePlugin>())) {}

    // Returns the resource id that the load answer carries; on failure the expectation records the
    // error and 0 is returned so the test can go on.
    std::uint64_t load(const std::string& name, bool auto_save = true) {
        Answer answer =
            harness_.call("plugin:store|load", Json{{"path", name}, {"options", {{"autoSave", auto_save}}}});
        EXPECT_TRUE(answer.ok) << answer.value.dump();
        return answer.ok ? answer.value.get<std::uint64_t>() : 0;
    }
    // Every command except load names its document by the rid inside the payload, so rid is added
    // to a copy of the extra arguments.
    Answer call(const std::string& command, std::uint64_t rid, Json extra = Json::object()) {
        extra["rid"] = rid;
        return harness_.call("plugin:store|" + command, std::move(extra));
    }
    fs::path file(const std::string& name) const { return harness_.data_dir() / name; }

    Harness harness_;
};

// get answers with a pair of value and found flag, so a missing key gives [null, false] and a
// stored null gives [null, true]. Loading a missing file creates nothing on disk. Writes are
// delayed until changes settle, which is why the loop is run for up to two seconds until the file
// shows up.
TEST_F(StorePluginTest, MissingFileGivesAnEmptyStoreAndAutoSaveWritesShortlyAfterAChange) {
    const auto rid = load("settings.json");
    EXPECT_EQ(call("length", rid).value, 0);
    EXPECT_EQ(call("get", rid, {{"key", "mop_path"}}).value, Json::array({nullptr, false}));
    EXPECT_FALSE(fs::exists(file("settings.json")));

    ASSERT_TRUE(call("set", rid, {{"key", "mop_path"}, {"value", "/games/mop/Wow.exe"}}).ok);
    ASSERT_TRUE(call("set", rid, {{"key", "legion_path"}, {"value", ""}}).ok);
    // Not at once: the write waits for the changes to settle.
    EXPECT_FALSE(fs::exists(file("settings.json")));
    ASSERT_TRUE(qh_test::run_loop_until([&] { return fs::exists(file("settings.json")); }, 2s));
    EXPECT_EQ(read_json(file("settings.json")),
              (Json{{"mop_path", "/games/mop/Wow.exe"}, {"legion_path", ""}}));

    // A delete schedules the same delayed write as a set, so the file is polled until it no longer
    // holds the removed key.
    ASSERT_TRUE(call("delete", rid, {{"key", "mop_path"}}).ok);
    ASSERT_TRUE(qh_test::run_loop_until(
        [&] {
            return read_json(file("settings.json")) == Json{{"legion_path", ""}};
        },
        2s));
    // No temporary files stay behind.
    EXPECT_EQ(files_in(harness_.data_dir()), (std::vector<fs::path>{"settings.json"}));
}

// Two loads are sent before either is answered, and they must still resolve to one rid; the
// second's autoSave false does not split off a separate document. "./download_state.json" names
// the same document after normalization. get_store gives the rid of a name already loaded and null
// for one that was not.
TEST_F(StorePluginTest, EveryOpeningOfOneNameSharesOneDocument) {
    // Two loads sent before either is answered, and one later under another spelling of the name.
    auto first = harness_.send("plugin:store|load", Json{{"path", "download_state.json"}});
    auto second = harness_.send("plugin:store|load",
                                Json{{"path", "download_state.json"}, {"options", {{"autoSave", false}}}});
    ASSERT_TRUE(qh_test::run_loop_until([&] { return first.get() && second.get(); }));
    ASSERT_TRUE(first.get()->ok);
    EXPECT_EQ(first.get()->value, second.get()->value);
    const auto rid = first.get()->value.get<std::uint64_t>();
    EXPECT_EQ(load("./download_state.json"), rid);
    EXPECT_EQ(harness_.call("plugin:store|get_store", {{"path", "download_state.json"}}).value, rid);
    EXPECT_EQ(harness_.call("plugin:store|get_store", {{"path", "other.json"}}).value, nullptr);
    EXPECT_NE(load("settings.json"), rid);

    const Json job = {
        {"manifestUrl", "https://files.quintara.example/files/clients/mop/5.4.8/full/manifest.json"},
        {"installPath", "/games/mop"},
        {"client", "mop"},
        {"variant", "full"}};
    // A value set through one rid is read back through a later load of the same name, showing that
    // both refer to one shared document.
    ASSERT_TRUE(call("set", rid, {{"key", "active_download"}, {"value", job}}).ok);
    EXPECT_EQ(call("get", load("download_state.json"), {{"key", "active_download"}}).value,
              Json::array({job, true}));
}

// keys, values and entries keep insertion order (b, a, n), not sorted order. delete answers
// whether the key existed, so deleting "n" twice gives true and then false. clear answers null,
// and reset also leaves the store with length 0.
TEST_F(StorePluginTest, CommandsAnswerInTheirWireForm) {
    const auto rid = load("support_notify_7.json");
    ASSERT_TRUE(call("set", rid, {{"key", "b"}, {"value", 2}}).ok);
    ASSERT_TRUE(call("set", rid, {{"key", "a"}, {"value", {{"x", true}}}}).ok);
    ASSERT_TRUE(call("set", rid, {{"key", "n"}, {"value", nullptr}}).ok);
    struct Case {
        std::string command;
        Json extra;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"get", {{"key", "b"}}, Json::array({2, true})},
        {"get", {{"key", "n"}}, Json::array({nullptr, true})},
        {"get", {{"key", "zz"}}, Json::array({nullptr, false})},
        {"has", {{"key", "a"}}, true},
        {"has", {{"key", "zz"}}, false},
        {"keys", Json::object(), Json::array({"b", "a", "n"})},
        {"values", Json::object(), Json::array({2, {{"x", true}}, nullptr})},
        {"entries", Json::object(),
         Json::array(
             {Json::array({"b", 2}), Json::array({"a", {{"x", true}}}), Json::array({"n", nullptr})})},
        {"length", Json::object(), 3},
        {"delete", {{"key", "n"}}, true},
        {"delete", {{"key", "n"}}, false},
        {"length", Json::object(), 2},
        {"clear", Json::object(), nullptr},
        {"length", Json::object(), 0},
    };
    for (const auto& c : cases) {
        Answer answer = call(c.command, rid, c.extra);
        EXPECT_TRUE(answer.ok) << c.command << " " << answer.value.dump();
        EXPECT_EQ(answer.value, c.expected) << c.command << " " << c.extra.dump();
    }
    ASSERT_TRUE(call("set", rid, {{"key", "c"}, {"value", 1}}).ok);
    EXPECT_TRUE(call("reset", rid).ok);
    EXPECT_EQ(call("length", rid).value, 0);
}

// Each failure is a single string. An unknown rid names the id; a missing or mistyped argument
// names the argument and the full command, and a type error also quotes the value received.
TEST_F(StorePluginTest, RefusesBadCallsWithOneText) {
    const auto rid = load("settings.json");
    struct Case {
        std::string command;
        Json payload;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"get", {{"rid", 999}, {"key", "x"}}, "resource id 999 is invalid"},
        {"get",
         {{"key", "x"}},
         "invalid args `rid` for command `plugin:store|get`: command plugin:store|get missing required key "
         "rid"},
        {"get",
         {{"rid", rid}},
         "invalid args `key` for command `plugin:store|get`: command plugin:store|get missing required key "
         "key"},
        {"set",
         {{"rid", rid}, {"key", 5}, {"value", 1}},
         "invalid args `key` for command `plugin:store|set`: invalid type: integer `5`, expected a string"},
        {"save",
         {{"rid", "1"}},
         "invalid args `rid` for command `plugin:store|save`: invalid type: string \"1\", expected an "
         "unsigned integer"},
        {"load",
         {{"path", 3}},
         "invalid args `path` for command `plugin:store|load`: invalid type: integer `3`, expected a string"},
    };
    for (const auto& c : cases) {
        Answer answer = harness_.call("plugin:store|" + c.command, c.payload);
        EXPECT_FALSE(answer.ok) << c.command;
        EXPECT_EQ(answer.value, c.error) << c.command;
    }
}

// Names that climb out of the folder, are absolute, are empty, or name a folder are refused before
// any file is touched; the file outside the folder must not exist afterwards. A name with a
// subfolder is accepted, and save creates that subfolder.
TEST_F(StorePluginTest, NamesStayInsideTheDataFolder) {
    for (const char* name :
         {"../escape.json", "/etc/passwd", "", "a/../../b.json", "sub/", ".", "..", "./"}) {
        Answer answer = harness_.call("plugin:store|load", {{"path", name}});
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_NE(answer.value.get<std::string>().find("invalid store file name"), std::string::npos) << name;
    }
    EXPECT_FALSE(fs::exists(harness_.data_dir().parent_path() / "escape.json"));
    const auto rid = load("sub/inner.json");
    ASSERT_TRUE(call("set", rid, {{"key", "k"}, {"value", 1}}).ok);
    ASSERT_TRUE(call("save", rid).ok);
    EXPECT_EQ(read_json(file("sub/inner.json")), (Json{{"k", 1}}));
}

// Without auto-save, running the loop for 300 ms writes nothing. An explicit save writes at once,
// even for an unchanged document, so it can create an empty object file.
TEST_F(StorePluginTest, SaveWritesNowAndWithoutAutoSaveOnlySaveAndExitWrite) {
    const auto manual = load("manual.json", /*auto_save=*/false);
    ASSERT_TRUE(call("set", manual, {{"key", "k"}, {"value", "v"}}).ok);
    qh_test::run_loop_for(300ms);
    EXPECT_FALSE(fs::exists(file("manual.json")));
    ASSERT_TRUE(call("save", manual).ok);
    EXPECT_EQ(read_json(file("manual.json")), (Json{{"k", "v"}}));
    // Saving an unchanged document writes it again (and creates a file that was never there).
    const auto empty = load("empty.json", false);
    ASSERT_TRUE(call("save", empty).ok);
    EXPECT_EQ(read_json(file("empty.json")), Json::object());
}

// The exit hooks save every document that has changes not yet written, whether or not it
// auto-saves. A loaded document with no changes is not written. The pending auto-save timer is
// cancelled, so running the loop afterwards creates no further files.
TEST_F(StorePluginTest, EveryDocumentWithUnsavedChangesIsSavedOnExit) {
    const auto manual = load("manual.json", /*auto_save=*/false);
    const auto automatic = load("settings.json");
    const auto untouched = load("untouched.json");
    ASSERT_TRUE(call("set", manual, {{"key", "seen"}, {"value", {{"12", "2026-01-01"}}}}).ok);
    // The auto-save timer is still waiting when the program ends.
    ASSERT_TRUE(call("set", automatic, {{"key", "mop_path"}, {"value", "/x/Wow.exe"}}).ok);
    EXPECT_FALSE(fs::exists(file("settings.json")));
    (void)untouched;

    harness_.app().run_exit_hooks();
    EXPECT_EQ(read_json(file("manual.json")), (Json{{"seen", {{"12", "2026-01-01"}}}}));
    EXPECT_EQ(read_json(file("settings.json")), (Json{{"mop_path", "/x/Wow.exe"}}));
    EXPECT_FALSE(fs::exists(file("untouched.json")));
    // The cancelled timer does not fire afterwards.
    qh_test::run_loop_for(300ms);
    EXPECT_EQ(files_in(harness_.data_dir()), (std::vector<fs::path>{"manual.json", "settings.json"}));
}

// reload replaces the contents with what is now on disk, in the file's key order, and drops the
// unsaved key. With nothing unsaved left, the exit hooks leave the file byte for byte as it was.
TEST_F(StorePluginTest, ReloadReadsTheFileAgainAndDropsUnsavedChanges) {
    write_file(file("settings.json"), R"({"mop_path": "/old/Wow.exe"})");
    const auto rid = load("settings.json", false);
    EXPECT_EQ(call("get", rid, {{"key", "mop_path"}}).value, Json::array({"/old/Wow.exe", true}));
    ASSERT_TRUE(call("set", rid, {{"key", "unsaved"}, {"value", 1}}).ok);
    write_file(file("settings.json"), R"({"mop_path": "/new/Wow.exe", "legion_path": "/l/Wow.exe"})");
    ASSERT_TRUE(call("reload", rid).ok);
    EXPECT_EQ(call("keys", rid).value, Json::array({"mop_path", "legion_path"}));
    EXPECT_EQ(call("get", rid, {{"key", "mop_path"}}).value, Json::array({"/new/Wow.exe", true}));
    // Nothing is unsaved after a reload, so the exit leaves the file as it is.
    const std::string before = read_file(file("settings.json"));
    harness_.app().run_exit_hooks();
    EXPECT_EQ(read_file(file("settings.json")), before);
}

// Keys come back in the file's order, mop_path before legion_path, even though sorting would put
// legion_path first.
TEST_F(StorePluginTest, ExistingFileIsReadWithItsKeyOrder) {
    write_file(file("settings.json"), R"({"mop_path": "/m/Wow.exe", "legion_path": "/l/Wow.exe"})");
    const auto rid = load("settings.json");
    EXPECT_EQ(call("keys", rid).value, Json::array({"mop_path", "legion_path"}));
}

// A file that is not a JSON object is moved aside, never overwritten; the store starts empty.
class CorruptStoreFile : public StorePluginTest, public ::testing::WithParamInterface<std::string> {};

// The unreadable file is renamed to a name starting "settings.json.corrupt-" with its bytes
// unchanged, and the store starts empty. A later save writes a fresh settings.json and leaves the
// moved copy untouched.
TEST_P(CorruptStoreFile, IsMovedAsideAndTheStoreStartsEmpty) {
    const std::string broken = GetParam();
    write_file(file("settings.json"), broken);
    const auto rid = load("settings.json");
    EXPECT_EQ(call("length", rid).value, 0);
    EXPECT_FALSE(fs::exists(file("settings.json")));
    auto names = files_in(harness_.data_dir());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].string().starts_with("settings.json.corrupt-")) << names[0];
    EXPECT_EQ(read_file(harness_.data_dir() / names[0]), broken);

    ASSERT_TRUE(call("set", rid, {{"key", "mop_path"}, {"value", "/m/Wow.exe"}}).ok);
    ASSERT_TRUE(call("save", rid).ok);
    EXPECT_EQ(read_json(file("settings.json")), (Json{{"mop_path", "/m/Wow.exe"}}));
    EXPECT_EQ(read_file(harness_.data_dir() / names[0]), broken);
}

// The cases cover truncated JSON, an empty file, roots that are not objects, text after the
// object, a NUL in the middle, and one object wrapped around kMaxJsonDepth nested arrays. Each
// must be moved aside.
INSTANTIATE_TEST_SUITE_P(Table, CorruptStoreFile,
                         ::testing::Values(std::string("{\"mop_path\": \"/m/Wow.e"), std::string(""),
                                           std::string("[1, 2]"), std::string("\"text\""),
                                           std::string("null"), std::string("{} trailing"),
                                           std::string("\xff\xfe{}", 4),
                                           // the parser would end the text at the NUL, losing the rest
                                           R"({"mop_path": "/m"})" + std::string(1, '\0') +
                                               R"({"legion_path": "/l"})",
                                           // nested deeper than a page can store (writing a far deeper one
                                           // back indented grew with the square of its depth)
                                           "{\"a\": " + std::string(shell::kMaxJsonDepth, '[') +
                                               std::string(shell::kMaxJsonDepth, ']') + "}"));

// The deepest value a page message can carry is saved and read back as it was.
TEST_F(StorePluginTest, TheDeepestValueAPageCanSendIsSavedAndReadBack) {
    // The message envelope and the payload object take two of the allowed levels. With a limit of
    // 10, for example, the value gets 8 nested arrays around its leaf.
    const int depth = shell::kMaxJsonDepth - 2; // under the envelope and the payload object
    Json value = "leaf";
    for (int i = 0; i < depth; ++i)
        value = Json::array({value});
    const std::string message =
        R"({"id":1,"cmd":"plugin:store|set","token":"t","payload":{"key":"k","value":)" + value.dump() + "}}";
    // Confirms that the envelope parser accepts a message this deep, so the store must save this
    // depth and read it back without moving the file aside.
    ASSERT_TRUE(std::holds_alternative<shell::Envelope>(shell::parse_envelope(message, "t")));

    const auto rid = load("deep.json");
    ASSERT_TRUE(call("set", rid, {{"key", "k"}, {"value", value}}).ok);
    ASSERT_TRUE(call("save", rid).ok);
    auto contents = shell::read_store_file(file("deep.json"));
    ASSERT_TRUE(contents) << contents.error();
    EXPECT_FALSE(contents->moved_aside);
    EXPECT_EQ(contents->data, (Json{{"k", value}}));
}

// Two corrupt files moved aside in quick succession must get different names. Both names remain
// and their contents differ, so the second move did not overwrite the first.
TEST(StoreFile, SecondCorruptFileOfTheSameSecondGetsItsOwnName) {
    qh_test::TempDir dir;
    const fs::path path = dir.path() / "settings.json";
    for (const char* broken : {"{1", "{2"}) {
        write_file(path, broken);
        auto contents = shell::read_store_file(path);
        ASSERT_TRUE(contents) << contents.error();
        ASSERT_TRUE(contents->moved_aside);
    }
    auto names = files_in(dir.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(read_file(dir.path() / names[0]), read_file(dir.path() / names[1]));
}

// A regular file named "blocked" stands where the folder would be, so even a privileged user
// cannot create the folder. The error carries both the save message and the system's os error
// code.
TEST(StoreFile, SaveFailureIsReportedAndLeavesTheOldFile) {
    qh_test::TempDir dir;
    // A file where the store's folder would be: the folder cannot be made, whoever runs the test.
    write_file(dir.path() / "blocked", "");
    auto result = shell::write_file_atomically(dir.path() / "blocked" / "settings.json", "{}\n");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("failed to save the store file"), std::string::npos) << result.error();
    EXPECT_NE(result.error().find("(os error "), std::string::npos) << result.error();

    // A folder in the place of the file: the rename fails and the folder stays as it was.
    fs::create_directories(dir.path() / "taken.json" / "inside");
    // With a folder at the target path the final rename fails. The folder and its contents stay,
    // and the listing shows no leftover temporary file.
    auto taken = shell::write_file_atomically(dir.path() / "taken.json", "{}\n");
    ASSERT_FALSE(taken);
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken.json" / "inside"));
    EXPECT_EQ(files_in(dir.path()), (std::vector<fs::path>{"blocked", "taken.json"}));
}

// After the load, "sub" is replaced by a regular file, so the explicit save cannot write there and
// the save error reaches the caller as a rejection.
TEST_F(StorePluginTest, ExplicitSaveFailureRejectsWithTheText) {
    const auto rid = load("sub/settings.json");
    write_file(harness_.data_dir() / "sub", "a file, not a folder");
    Answer answer = call("save", rid);
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.value.get<std::string>().find("failed to save the store file"), std::string::npos);
}

// A writer killed at any moment leaves either the old or the new document at the path, never a mix.
TEST(StoreFile, KilledWriterNeverLeavesAHalfWrittenFile) {
    qh_test::TempDir dir;
    const fs::path path = dir.path() / "settings.json";
    auto document = [](char fill) {
        Json data = Json::object();
        data["fill"] = std::string(256 * 1024, fill);
        return shell::store_text(data);
    };
    const std::string a = document('a'), b = document('b');
    ASSERT_TRUE(shell::write_file_atomically(path, a));

    std::mt19937 random(12345);
    for (int round = 0; round < 12; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child loops until it is killed and never returns into the test body; waitpid then
        // reaps it before the file is read.
        if (child == 0) {
            for (int i = 0;; ++i)
                (void)shell::write_file_atomically(path, i % 2 ? a : b);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string found = read_file(path);
        EXPECT_TRUE(found == a || found == b) << "round " << round << ": " << found.size() << " bytes";
    }
    // Temporary files of killed writers are cleared when the store is read next.
    auto contents = shell::read_store_file(path);
    ASSERT_TRUE(contents);
    EXPECT_EQ(files_in(dir.path()), (std::vector<fs::path>{"settings.json"}));
}

// Empty and "." components are dropped and ".." is resolved within the name, so "sub/../x.json"
// becomes "x.json". A name that climbs above the folder, is absolute, ends in a slash or is empty
// gives no result.
TEST(StoreFile, NormalizesNames) {
    struct Case {
        const char* name;
        const char* normal; // null: refused
    };
    for (const Case& c : std::vector<Case>{{"settings.json", "settings.json"},
                                           {"./settings.json", "settings.json"},
                                           {"sub//x.json", "sub/x.json"},
                                           {"sub/./x.json", "sub/x.json"},
                                           {"sub/../x.json", "x.json"},
                                           {"../x.json", nullptr},
                                           {"/abs.json", nullptr},
                                           {"dir/", nullptr},
                                           {"", nullptr}}) {
        auto normal = shell::normalize_store_name(c.name);
        if (c.normal) {
            ASSERT_TRUE(normal) << c.name;
            EXPECT_EQ(*normal, c.normal);
        } else {
            EXPECT_FALSE(normal) << c.name;
        }
    }
}

} // namespace
