// The plugins that act on the desktop: window control and queries, the shell plugin's open with its pattern,
// the opener with its URL scope and the file manager, process exit and restart, and the dialog's options.
// Addresses are handed to a recording stand-in for the desktop's URL handler, found through the XDG MIME
// associations.
#include "plugin_harness.h"
#include "shell/core/access_table.h"
#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/opener_plugin.h"
#include "shell/plugins/process_plugin.h"
#include "shell/plugins/shell_plugin.h"
#include "shell/plugins/store_plugin.h"
#include "shell/plugins/window_plugin.h"
#include "test_files.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qh_test::Answer;
using qh_test::Harness;
using shell::Json;
namespace fs = std::filesystem;
using qh_test::read_file;
using namespace std::chrono_literals;

// A restarted copy of this program lands here: it records its arguments and what the store had saved before
// the restart, and ends.
const bool restart_probe = [] {
    // This initializer runs during static initialization, before main and before any test. In a
    // normal run the marker variable is unset, so it only yields false. In the restarted copy the
    // variable comes from the inherited environment, so the copy records its state and ends before
    // running any test.
    const char* marker = std::getenv("QH_RESTART_MARKER");
    if (!marker)
        return false;
    std::ofstream out(marker);
    auto arguments = shell::current_arguments();
    for (const auto& argument : arguments.value())
        out << argument << "\n";
    // F_GETFD fails on a descriptor number that is not open, so the parent's /dev/null descriptor
    // shows up here as closed when the restart did not pass it on.
    if (const char* fd = std::getenv("QH_OPEN_FD"))
        out << (::fcntl(std::atoi(fd), F_GETFD) < 0 ? "descriptor closed\n" : "descriptor inherited\n");
    // Copies every settings.json found under XDG_DATA_HOME into the marker, then removes that
    // whole folder, because the parent's harness is never destroyed and cannot clean it up.
    if (const char* data_home = std::getenv("XDG_DATA_HOME")) {
        for (const auto& entry : fs::recursive_directory_iterator(data_home))
            if (entry.path().filename() == "settings.json")
                out << "saved: " << read_file(entry.path());
        std::error_code error;
        fs::remove_all(data_home, error);
    }
    out.close();
    // _Exit ends at once with status 0, which is what the parent checks. It runs no static
    // destructors and no tests in this copy.
    std::_Exit(0);
}();

// The desktop's handler for web, mail and folder addresses: a .desktop entry that appends each address it is
// given to a file. Set up once, before GIO first reads the application folders.
struct UrlRecorder {
    // Holds the applications folder with the handler entry and its default associations, plus the
    // log file the handler appends to.
    qh_test::TempDir dir;
    fs::path log;

    UrlRecorder() {
        log = dir.path() / "opened.txt";
        fs::create_directories(dir.path() / "applications");
        std::ofstream(dir.path() / "applications" / "qh-recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=sh -c 'echo \"$1\" >> " << log.string()
            << "' sh %u\n"
            << "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/"
               "mailto;x-scheme-handler/"
               "tel;inode/directory;\n";
        // The mimeapps.list in the applications folder makes the recorder the default for each
        // handled scheme and for folders. XDG_DATA_DIRS is set to this folder so GIO finds both
        // files. Both config variables point inside the temporary folder, so associations from the
        // user's own configuration are not read.
        std::ofstream(dir.path() / "applications" / "mimeapps.list")
            << "[Default Applications]\n"
            << "x-scheme-handler/http=qh-recorder.desktop\nx-scheme-handler/https=qh-recorder.desktop\n"
            << "x-scheme-handler/mailto=qh-recorder.desktop\nx-scheme-handler/tel=qh-recorder.desktop\n"
            << "inode/directory=qh-recorder.desktop\n";
        ::setenv("XDG_DATA_DIRS", dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (dir.path() / "config-dirs").c_str(), 1);
        // No session bus: the file manager cannot be asked, so revealing falls back to opening the folder.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    }

    // Rereads the whole log on every call and returns one address per line, so the count grows as
    // handler processes finish.
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::istringstream text(read_file(log));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    // Waits until `count` addresses were recorded.
    std::vector<std::string> wait_for(std::size_t count) const {
        // Runs the main loop while waiting. The result of run_loop_until is ignored: callers
        // compare the size afterwards, so a timeout shows up as a wrong count.
        qh_test::run_loop_until([&] { return opened().size() >= count; }, 10s);
        return opened();
    }
};

// There is one recorder per program and its log only grows, so each test counts the entries
// already present and checks only what comes after them.
UrlRecorder& recorder() {
    static UrlRecorder instance;
    return instance;
}

// Before any test runs, so that GIO reads these folders when it first looks.
const bool recorder_ready = (recorder(), true);

// Gives fixed answers: label main, scale factor 2.0, and a geometry of 1280 by 800 at (10, 20).
// The four action methods record their names in call order. toggle_maximize also flips the flag
// that is_maximized reports.
class FakeWindow final : public shell::WindowHandle {
  public:
    std::string label() const override { return "main"; }
    void minimize() override { calls.push_back("minimize"); }
    void close() override { calls.push_back("close"); }
    void toggle_maximize() override {
        calls.push_back("toggle_maximize");
        maximized = !maximized;
    }
    bool is_maximized() const override { return maximized; }
    bool is_minimized() const override { return false; }
    bool is_visible() const override { return true; }
    bool is_focused() const override { return true; }
    bool is_fullscreen() const override { return false; }
    double scale_factor() const override { return 2.0; }
    shell::WindowGeometry outer_geometry() const override { return {10, 20, 1280, 800}; }
    shell::WindowGeometry inner_geometry() const override { return {10, 20, 1280, 800}; }
    std::string title() const override { return "Quintara Hub"; }
    shell::Result<void> start_dragging() override {
        calls.push_back("start_dragging");
        return {};
    }

    std::vector<std::string> calls;
    bool maximized = false;
};

TEST(WindowPlugin, TitleBarCommandsReachTheCallersWindow) {
    FakeWindow window;
    Harness harness(qh_test::plugin_list(std::make_unique<shell::WindowPlugin>()));
    // The backend finds windows by label in this map. The plugin can only act on windows
    // registered here.
    harness.backend().windows["main"] = &window;
    // internal_toggle_maximize must arrive at the window as toggle_maximize. The expected call
    // list below checks both the mapping and the order.
    for (const char* command : {"minimize", "start_dragging", "internal_toggle_maximize", "close"}) {
        Answer answer = harness.call(std::string("plugin:window|") + command, {{"label", "main"}});
        EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
        EXPECT_EQ(answer.value, nullptr);
    }
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"minimize", "start_dragging", "toggle_maximize", "close"}));

    // Without a label the caller's own window is meant; an unknown label is an error.
    EXPECT_TRUE(harness.call("plugin:window|minimize", Json::object()).ok);
    // A label that is not in the backend map gives this exact text; a label that is not a string
    // is refused as well.
    Answer missing = harness.call("plugin:window|minimize", {{"label", "settings"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "window not found");
    Answer bad = harness.call("plugin:window|minimize", {{"label", 3}});
    EXPECT_FALSE(bad.ok);
}

TEST(WindowPlugin, QueriesAnswerTheWindowsState) {
    FakeWindow window;
    shell::AppContext context;
    context.config = qh_test::test_config();
    // is_decorated and is_resizable must answer these configured values, because FakeWindow has no
    // methods for them.
    context.config.windows[0].decorations = false;
    context.config.windows[0].resizable = true;
    Harness harness(qh_test::plugin_list(std::make_unique<shell::WindowPlugin>()), std::move(context));
    harness.backend().windows["main"] = &window;

    struct Case {
        const char* command;
        Json expected;
    };
    // Calls carry no payload, so the caller's window, main, is queried. Sizes and positions are
    // the logical geometry times the scale factor 2.0: 1280 by 800 becomes 2560 by 1600, and (10,
    // 20) becomes (20, 40).
    const std::vector<Case> cases = {
        {"is_maximized", false},
        {"title", "Quintara Hub"},
        {"scale_factor", 2.0},
        {"inner_size", {{"width", 2560}, {"height", 1600}}},
        {"outer_position", {{"x", 20}, {"y", 40}}},
        {"is_decorated", false},
        {"is_resizable", true},
        {"is_maximizable", true},
        {"is_always_on_top", false},
        {"is_visible", true},
        {"get_all_windows", Json::array({"main"})},
    };
    for (const auto& c : cases) {
        Answer answer = harness.call(std::string("plugin:window|") + c.command);
        EXPECT_TRUE(answer.ok) << c.command << ": " << answer.value.dump();
        EXPECT_EQ(answer.value, c.expected) << c.command;
    }
    // The toggle flips FakeWindow's flag, so the second is_maximized shows that queries reach the
    // live window and not a cached value.
    ASSERT_TRUE(harness.call("plugin:window|internal_toggle_maximize").ok);
    EXPECT_EQ(harness.call("plugin:window|is_maximized").value, true);
    EXPECT_FALSE(harness.call("plugin:window|activity_name").ok);
    // Commands the plugin does not have are the router's "not found".
    Answer unknown = harness.call("plugin:window|set_title", {{"title", "x"}});
    EXPECT_EQ(unknown.value, "Command plugin:window|set_title not found");
}

TEST(ShellOpenPattern, AcceptsMailTelephoneAndWebAddressesOnly) {
    // compile gives a value that tests false when the pattern does not compile.
    auto pattern = shell::OpenPattern::compile(shell::kDefaultOpenPattern);
    ASSERT_TRUE(pattern);
    struct Case {
        std::string target;
        bool accepted;
    };
    // The cases pin the rules down. The whole text must match, so a leading space, an uppercase
    // scheme or an embedded newline is refused. A host needs at least two characters and may not
    // start with a hyphen. tel takes digits only, so a plus sign is refused. mailto needs text
    // after the colon. Any other scheme is refused.
    for (const Case& c : std::vector<Case>{{"https://quintara.example/news/3", true},
                                           {"http://vote.example/site?id=1&u=2", true},
                                           {"https://ab", true},
                                           {"mailto:support@quintara.example", true},
                                           {"tel:0301234567", true},
                                           {"https://a", false},
                                           {"https://", false},
                                           {"https://-evil.example", false},
                                           {"tel:+49301234567", false},
                                           {"mailto:", false},
                                           {"file:///etc/passwd", false},
                                           {"file:///home/user/Wow.exe", false},
                                           {"javascript:alert(1)", false},
                                           {"data:text/html,x", false},
                                           {"ftp://files.example/x", false},
                                           {"HTTPS://quintara.example/", false},
                                           {" https://quintara.example/", false},
                                           {"https://quintara.example/\nfile:///etc/passwd", false},
                                           {"/usr/bin/xterm", false},
                                           {"", false}})
        EXPECT_EQ(pattern->matches(c.target), c.accepted) << c.target;
    // Long targets up to the limit are matched; longer ones are refused without running the matcher.
    const std::string base = "https://quintara.example/";
    // The base is 25 characters long, so the filler of the first target brings it to exactly
    // kMaxOpenTargetLength, which is still matched; one more character is refused.
    EXPECT_TRUE(pattern->matches(base + std::string(shell::kMaxOpenTargetLength - base.size(), 'a')));
    EXPECT_FALSE(pattern->matches(base + std::string(shell::kMaxOpenTargetLength - base.size() + 1, 'a')));
    EXPECT_FALSE(pattern->matches(base + std::string(1000000, 'a')));
}

class DesktopLaunch : public ::testing::Test {
  protected:
    // Makes sure the recorder and its environment variables were set up before any launch happens.
    void SetUp() override { ASSERT_TRUE(recorder_ready); }
};

TEST_F(DesktopLaunch, ShellOpenHandsAcceptedTargetsToTheDesktopAndRefusesOthers) {
    shell::AppContext context;
    context.config = qh_test::test_config();
    // Setting open to true enables the plugin's open with the default pattern.
    context.config.plugins = {{"shell", {{"open", true}}}};
    Harness harness(qh_test::plugin_list(std::make_unique<shell::ShellPlugin>()), std::move(context));
    ASSERT_EQ(harness.setup_error(), "");
    // The log is shared, so only entries after this count belong to this test.
    const std::size_t before = recorder().opened().size();

    // The refusal text is a fixed prefix followed by the pattern in force; position 0 refers to
    // the path argument.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm"}) {
        Answer answer = harness.call("plugin:shell|open", {{"path", refused}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(
            answer.value,
            std::string("Scoped command argument at position 0 was found, but failed regex validation ") +
                shell::kDefaultOpenPattern);
    }
    // Naming a program with "with" is refused even for an accepted address. The final count of
    // before plus 2 shows that nothing was opened for it.
    Answer with =
        harness.call("plugin:shell|open", {{"path", "https://quintara.example/"}, {"with", "firefox"}});
    EXPECT_FALSE(with.ok);

    for (const char* accepted : {"https://quintara.example/news/3", "mailto:support@quintara.example"}) {
        Answer answer = harness.call("plugin:shell|open", {{"path", accepted}});
        EXPECT_TRUE(answer.ok) << accepted << ": " << answer.value.dump();
    }
    // Each address is appended by its own handler process, and these may finish in either order,
    // so the new entries are sorted before they are compared.
    auto opened = recorder().wait_for(before + 2);
    ASSERT_EQ(opened.size(), before + 2);
    std::vector<std::string> mine(opened.begin() + static_cast<long>(before), opened.end());
    std::sort(mine.begin(), mine.end());
    EXPECT_EQ(mine, (std::vector<std::string>{"https://quintara.example/news/3",
                                              "mailto:support@quintara.example"}));
}

TEST_F(DesktopLaunch, ShellOpenFollowsItsSetting) {
    struct Case {
        Json open;
        std::string target;
        std::string error; // empty: accepted
    };
    // Both false and null leave open disabled. A string becomes the pattern, and the refusal text
    // quotes it.
    for (const Case& c : std::vector<Case>{
             {false, "https://quintara.example/", "the shell plugin's open is not enabled"},
             {nullptr, "https://quintara.example/", "the shell plugin's open is not enabled"},
             {"^https://quintara\\.example/.*", "https://other.example/",
              "Scoped command argument at position 0 was found, but failed regex validation "
              "^https://quintara\\.example/.*"},
         }) {
        shell::AppContext context;
        context.config = qh_test::test_config();
        context.config.plugins = {{"shell", {{"open", c.open}}}};
        Harness harness(qh_test::plugin_list(std::make_unique<shell::ShellPlugin>()), std::move(context));
        Answer answer = harness.call("plugin:shell|open", {{"path", c.target}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, c.error);
    }
    // A pattern that does not compile is reported at setup, not when open is first called.
    shell::AppContext broken;
    broken.config = qh_test::test_config();
    broken.config.plugins = {{"shell", {{"open", "(unclosed"}}}};
    Harness harness(qh_test::plugin_list(std::make_unique<shell::ShellPlugin>()), std::move(broken));
    EXPECT_NE(harness.setup_error(), "");
}

shell::AppContext opener_context() {
    shell::AppContext context;
    context.config = qh_test::test_config();
    // Builds an access table from a capability that grants opener:default to the window labelled
    // main. The plugin checks addresses against the scope of this grant.
    auto table = shell::AccessTable::build(Json{{"windows", {"main"}}, {"permissions", {"opener:default"}}});
    context.access = std::make_shared<shell::AccessTable>(std::move(table.value()));
    return context;
}

TEST_F(DesktopLaunch, OpenUrlChecksTheOpenerScope) {
    // The true argument turns on the page script, which routes links to the browser. open_url
    // itself is checked against the access table.
    Harness harness(qh_test::plugin_list(std::make_unique<shell::OpenerPlugin>(true)), opener_context());
    const std::size_t before = recorder().opened().size();
    // The file, javascript and app schemes are each refused with a text that names the address.
    // Only the https address reaches the recorder.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "app://localhost/index.html"}) {
        Answer answer = harness.call("plugin:opener|open_url", {{"url", refused}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, std::string("Not allowed to open url ") + refused);
    }
    Answer answer = harness.call("plugin:opener|open_url", {{"url", "https://quintara.example/news"}});
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    auto opened = recorder().wait_for(before + 1);
    ASSERT_EQ(opened.size(), before + 1);
    EXPECT_EQ(opened.back(), "https://quintara.example/news");
}

TEST_F(DesktopLaunch, RevealOpensTheFolderWhenNoFileManagerAnswers) {
    // The session bus address set by UrlRecorder leads nowhere, so revealing falls back to opening
    // the folder that holds the file.
    Harness harness(qh_test::plugin_list(std::make_unique<shell::OpenerPlugin>(false)), opener_context());
    qh_test::TempDir dir;
    fs::create_directories(dir.path() / "Legion");
    std::ofstream(dir.path() / "Legion" / "Wow.exe") << "x";
    const std::size_t before = recorder().opened().size();
    Answer answer = harness.call("plugin:opener|reveal_item_in_dir",
                                 {{"path", (dir.path() / "Legion" / "Wow.exe").string()}});
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    auto opened = recorder().wait_for(before + 1);
    ASSERT_EQ(opened.size(), before + 1);
    // GIO hands a local folder to the handler as its path.
    EXPECT_EQ(opened.back(), (dir.path() / "Legion").string());

    // A path that does not exist and a relative path are both refused.
    Answer missing =
        harness.call("plugin:opener|reveal_item_in_dir", {{"path", (dir.path() / "nope").string()}});
    EXPECT_FALSE(missing.ok);
    Answer relative = harness.call("plugin:opener|reveal_item_in_dir", {{"path", "Legion/Wow.exe"}});
    EXPECT_FALSE(relative.ok);
}

TEST(OpenerPageScript, IsInjectedOnlyWhenLinksGoToTheBrowser) {
    // With true, the script must mention the open_url command; with false, no script is produced
    // at all.
    EXPECT_NE(shell::OpenerPlugin(true).page_script().find("plugin:opener|open_url"), std::string::npos);
    EXPECT_EQ(shell::OpenerPlugin(false).page_script(), "");
}

// Records that its exit hook ran.
class ExitRecorder final : public shell::Plugin {
  public:
    // The counter belongs to the test and must outlive the harness. handle returns false, so this
    // plugin claims no command.
    explicit ExitRecorder(int* count) : count_(count) {}
    std::string name() const override { return "recorder"; }
    bool handle(std::string_view, shell::Invocation&) override { return false; }
    // The test expects this to run exactly once for each exit call.
    void on_exit() override { ++*count_; }

  private:
    int* count_;
};

TEST(ProcessPlugin, ExitRunsTheExitHooksAndEndsWithTheCode) {
    struct Case {
        Json payload;
        int code;
    };
    // The cases: code 3 is passed through, a missing code becomes 0, and a negative code such as
    // -1 is kept.
    for (const Case& c : std::vector<Case>{{{{"code", 3}}, 3}, {Json::object(), 0}, {{{"code", -1}}, -1}}) {
        int exits = 0;
        Harness harness(qh_test::plugin_list(std::make_unique<shell::ProcessPlugin>(),
                                             std::make_unique<ExitRecorder>(&exits)));
        Answer answer = harness.call("plugin:process|exit", c.payload);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(harness.backend().quit_code, c.code);
        EXPECT_EQ(exits, 1);
    }
    Harness harness(qh_test::plugin_list(std::make_unique<shell::ProcessPlugin>()));
    // A string code and a fractional code are refused, and no quit code is set, so no quit was
    // asked for.
    EXPECT_FALSE(harness.call("plugin:process|exit", {{"code", "3"}}).ok);
    EXPECT_FALSE(harness.call("plugin:process|exit", {{"code", 1.5}}).ok);
    EXPECT_FALSE(harness.backend().quit_code.has_value());
}

// Forks so that the restart's exec replaces the child and not the test process. The parent only
// waits and then reads the marker.
TEST(ProcessPlugin, RestartSavesTheStoresAndStartsTheSameProgramWithItsArguments) {
    qh_test::TempDir dir;
    const fs::path marker = dir.path() / "restarted.txt";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("QH_RESTART_MARKER", marker.c_str(), 1);
        // The harness's data folder outlives the exec; the restarted copy reads and removes it.
        auto* harness = new Harness(qh_test::plugin_list(std::make_unique<shell::ProcessPlugin>(),
                                                         std::make_unique<shell::StorePlugin>()));
        // autoSave is false, so the value can reach disk only if the restart saves the stores
        // before it starts the new program.
        Answer loaded = harness->call("plugin:store|load",
                                      {{"path", "settings.json"}, {"options", {{"autoSave", false}}}});
        // The rid from the load answer selects the store that was just loaded.
        harness->call("plugin:store|set",
                      {{"rid", loaded.value}, {"key", "mop_path"}, {"value", "/m/Wow.exe"}});
        // A descriptor opened without close-on-exec must not reach the new start.
        const int fd = ::open("/dev/null", O_RDONLY);
        ::setenv("QH_OPEN_FD", std::to_string(fd).c_str(), 1);
        // On success this call execs the same program and never returns here.
        harness->call("plugin:process|restart");
        std::_Exit(99); // only when the restart failed
    }
    // Exit status 0 comes from the probe's _Exit(0) in the restarted copy, while 99 means the
    // restart returned.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child inherited this process's arguments, so the restarted copy must have received
    // exactly these.
    auto arguments = shell::current_arguments();
    ASSERT_TRUE(arguments);
    std::string expected;
    for (const auto& argument : arguments.value())
        expected += argument + "\n";
    expected += "descriptor closed\n";
    // The probe adds nothing after the file's content, so the saved file must be the
    // two-space-indented dump followed by a single newline.
    expected += "saved: " + shell::Json{{"mop_path", "/m/Wow.exe"}}.dump(2) + "\n";
    EXPECT_EQ(read_file(marker), expected);
}

TEST(DialogOptions, ReadsWhatTheFileAndFolderPickersSend) {
    auto file =
        shell::parse_open_options(Json{{"multiple", false},
                                       {"directory", false},
                                       {"filters", {{{"name", "WoW Programm"}, {"extensions", {"exe"}}}}}});
    ASSERT_TRUE(file) << file.error();
    EXPECT_FALSE(file->directory);
    ASSERT_EQ(file->filters.size(), 1u);
    EXPECT_EQ(file->filters[0].name, "WoW Programm");
    EXPECT_EQ(file->filters[0].extensions, (std::vector<std::string>{"exe"}));

    auto folder =
        shell::parse_open_options(Json{{"multiple", false}, {"directory", true}, {"filters", Json::array()}});
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->directory);

    // Refused cases: an array instead of an object, directory given as a string, filters given as
    // a string, a filter without extensions, a numeric extension, and a numeric title.
    for (const Json& bad :
         std::vector<Json>{Json::array(), Json{{"directory", "yes"}}, Json{{"filters", "exe"}},
                           Json{{"filters", {{{"name", "x"}}}}},
                           Json{{"filters", {{{"name", "x"}, {"extensions", {1}}}}}}, Json{{"title", 5}}})
        EXPECT_FALSE(shell::parse_open_options(bad)) << bad.dump();

    struct Case {
        const char* extension;
        const char* glob;
    };
    // Each letter becomes a bracket holding its lower and upper case, so matching ignores case
    // ("exe" gives *.[eE][xX][eE]). Digits stay as they are. A lone "*" gives "*", while a "*"
    // inside a longer extension becomes the literal [*].
    for (const Case& c :
         std::vector<Case>{{"exe", "*.[eE][xX][eE]"}, {"7z", "*.7[zZ]"}, {"*", "*"}, {"a*", "*.[aA][*]"}})
        EXPECT_EQ(shell::extension_glob(c.extension), c.glob);
}

} // namespace
