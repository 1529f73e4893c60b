// The packages and the update installer: the desktop entry, the installer's install and unattended update
// modes run for real in temporary folders, and the .deb and .tar.gz that cpack makes from this build.
#include "test_files.h"
#include "test_mounts.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;
using qh_test::names_in;
using qh_test::read_file;
using qh_test::TestMount;
using qh_test::write_file;
using namespace std::chrono_literals;

const fs::path kSource = fs::path(QH_TEST_FIXTURES).parent_path().parent_path();
const fs::path kBuild = QH_BUILD_DIR;

struct Outcome {
    int status;
    std::string output;
};

// Runs `command` through the shell with standard input closed; its exit status and its output (both streams).
Outcome run(const std::string& command) {
    std::string line = "(" + command + ") </dev/null 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe)
        return {-1, "popen failed"};
    std::string output;
    std::array<char, 4096> buffer;
    while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), got);
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string quote(const fs::path& path) {
    std::string text = "'";
    for (char c : path.string())
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// Every entry below `folder` by its relative path: a file's bytes, "-> target" of a link, "/" of a folder.
using Tree = std::map<std::string, std::string>;
Tree tree(const fs::path& folder) {
    Tree entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string path = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            entries[path] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[path] = "/";
        else
            entries[path] = read_file(entry.path());
    }
    return entries;
}

// Where two trees differ first (empty when they are equal); files are named, never printed.
std::string first_difference(const Tree& actual, const Tree& expected) {
    for (const auto& [path, content] : expected) {
        auto found = actual.find(path);
        if (found == actual.end())
            return path + " is missing";
        if (found->second != content)
            return path + " differs (" + std::to_string(found->second.size()) + " instead of " +
                   std::to_string(content.size()) + " bytes)";
    }
    for (const auto& [path, content] : actual)
        if (!expected.count(path))
            return path + " is extra";
    return {};
}

bool wait_for_text(const fs::path& file, const std::string& text, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (read_file(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Starts `line` through the shell in a process group of its own; its leader's process id.
pid_t start_group(const std::string& line) {
    pid_t runner = ::fork();
    if (runner == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(runner, runner);
    return runner;
}

// Kills the group of `runner` after `delay` (none: lets it run to its end) and reaps it; its exit status, or
// nullopt when the kill came first.
std::optional<int> end_group(pid_t runner, std::optional<std::chrono::microseconds> delay) {
    if (delay) {
        std::this_thread::sleep_for(*delay);
        ::kill(-runner, SIGKILL);
    }
    int status = 0;
    ::waitpid(runner, &status, 0);
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

// Waits for the group of `runner` to end, at most `limit`; its exit status, or nullopt when it was still
// running (it is killed then) or was killed.
std::optional<int> end_group_within(pid_t runner, std::chrono::seconds limit) {
    int status = 0;
    for (auto deadline = std::chrono::steady_clock::now() + limit;;) {
        if (::waitpid(runner, &status, WNOHANG) == runner)
            return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-runner, SIGKILL);
            ::waitpid(runner, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(20ms);
    }
}

TEST(DesktopEntry, PassesDesktopFileValidate) {
    Outcome result = run("desktop-file-validate " + quote(kSource / "packaging" / "quintara-hub.desktop"));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
}

// Two installers (1.0.3 and 1.0.4) around a stand-in launcher that records how and where it was started,
// tells its version with --version, and leaves the exchange of the folders to the real launcher of this build
// (unless QH_TEST_NO_EXCHANGE is set, when it fails, or QH_TEST_KILLED_BETWEEN_RENAMES, when it moves the
// installation aside and is killed).
class Installer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "qh-installer-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = new fs::path(pattern);
        fs::path launcher = *dir_ / "launcher";
        write_file(
            launcher,
            "#!/bin/sh\nhere=$(dirname \"$0\")\ncase ${1-} in\n"
            "--exchange-folders) [ -z \"${QH_TEST_NO_EXCHANGE-}\" ] || exit 1\n"
            // Killed between the two renames of a file system that cannot exchange: the installation aside.
            "[ -z \"${QH_TEST_KILLED_BETWEEN_RENAMES-}\" ] || { aside=\"${3%/*}/.${3##*/}.old.AbC123\";"
            " mkdir \"$aside\" && mv -T \"$3\" \"$aside/${3##*/}\"; kill -KILL $$; }\nexec " +
                quote(kBuild / "quintara-launcher") +
                " \"$@\" ;;\n"
                "--version) sed -n 's/^version=//p' \"$here/install-info\"; exit 0 ;;\nesac\n"
                "readlink \"/proc/$$/cwd\" >\"$here/../cwd.txt\"\n"
                "record=\"$(dirname \"$0\")/../started.txt\"\n"
                "{ printf 'started %s\\n' \"$(cat \"$(dirname \"$0\")/install-info\" | grep version)\";"
                " for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; } >> \"$record\"\n");
        fs::permissions(launcher, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        for (const char* version : {"1.0.3", "1.0.4"}) {
            Outcome made = run("bash " + quote(kSource / "packaging" / "make-installer") +
                               " --no-strip --launcher " + quote(launcher) + " --version " + version +
                               " --out " + quote(*dir_ / (std::string(version) + ".run")));
            ASSERT_EQ(made.status, 0) << made.output;
        }
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qh-installer-case-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        fs::create_directories(home_ / "apps");
        app_ = home_ / "apps" / "quintara-hub";
    }
    void TearDown() override { fs::remove_all(home_); }

    static fs::path installer(const char* version) { return *dir_ / (std::string(version) + ".run"); }

    // A folder that installer `version` installed into, and its tree.
    static fs::path reference(const char* version) {
        fs::path folder = *dir_ / (std::string("reference-") + version);
        if (!fs::exists(folder)) {
            Outcome made = run("env HOME=" + quote(*dir_) + " sh " + quote(installer(version)) +
                               " --unattended --install " + quote(folder));
            EXPECT_EQ(made.status, 0) << made.output;
        }
        return folder;
    }
    static const Tree& installed_tree(const char* version) {
        static std::map<std::string, Tree> trees;
        auto [found, added] = trees.try_emplace(version);
        if (added)
            found->second = tree(reference(version));
        return found->second;
    }

    // The command that runs an installer with a fresh HOME and XDG folders.
    std::string command(const fs::path& which, const std::string& arguments) const {
        return "env HOME=" + quote(home_) + " XDG_DATA_HOME=" + quote(home_ / "data") +
               " XDG_STATE_HOME=" + quote(home_ / "state") + " sh " + quote(which) + " " + arguments;
    }
    Outcome install(const fs::path& which, const std::string& arguments) const {
        return run(command(which, arguments));
    }
    std::string log() const { return read_file(log_file()); }
    fs::path log_file() const { return home_ / "state" / "quintara-hub" / "update.log"; }
    fs::path started() const { return home_ / "apps" / "started.txt"; }
    // The working folder the launcher was last started in.
    std::string started_in() const { return read_file(home_ / "apps" / "cwd.txt"); }

    // Entries a user keeps inside the installation: a game client, a file in one of the installation's own
    // folders, a hidden file.
    static inline const Tree kUserFiles = {{"clients", "/"},
                                           {"clients/mop", "/"},
                                           {"clients/mop/Wow.exe", "client"},
                                           {"icons/hicolor/mine.png", "icon"},
                                           {".settings", "settings"}};
    void add_user_files() const {
        for (const auto& [path, content] : kUserFiles)
            if (content != "/")
                write_file(app_ / path, content);
    }
    // Takes the user's entries out of `entries`.
    static Tree take_user_files(Tree& entries) {
        Tree taken;
        for (const auto& [path, content] : kUserFiles)
            if (auto found = entries.find(path); found != entries.end()) {
                taken.insert(*found);
                entries.erase(found);
            }
        return taken;
    }

    static fs::path* dir_;
    fs::path home_, app_;
};

fs::path* Installer::dir_ = nullptr;

TEST_F(Installer, TellsItsVersionAndChecksItsArchive) {
    Outcome version = install(installer("1.0.4"), "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "1.0.4\n");
    Outcome check = install(installer("1.0.4"), "--check");
    EXPECT_EQ(check.status, 0) << check.output;
    Outcome wrong = install(installer("1.0.4"), "--bogus");
    EXPECT_EQ(wrong.status, 2);
}

TEST_F(Installer, InstallsForTheUserAndRegistersTheDesktopEntry) {
    Outcome result = install(installer("1.0.3"), "--unattended --install " + quote(app_));
    ASSERT_EQ(result.status, 0) << result.output << log();
    for (const char* name : {"quintara-launcher", "7za", "install-info", "quintara-hub.desktop"})
        EXPECT_TRUE(fs::is_regular_file(app_ / name)) << name;
    EXPECT_NE(read_file(app_ / "install-info").find("version=1.0.3"), std::string::npos);
    EXPECT_EQ(run(quote(app_ / "7za") + " i").status, 0);

    std::string entry = read_file(home_ / "data" / "applications" / "quintara-hub.desktop");
    EXPECT_NE(entry.find("Exec=\"" + (app_ / "quintara-launcher").string() + "\"\n"), std::string::npos)
        << entry;
    Outcome valid =
        run("desktop-file-validate " + quote(home_ / "data" / "applications" / "quintara-hub.desktop"));
    EXPECT_EQ(valid.status, 0) << valid.output;
    for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512"})
        EXPECT_TRUE(
            fs::is_regular_file(home_ / "data" / "icons" / "hicolor" / size / "apps" / "quintara-hub.png"))
            << size;
    EXPECT_EQ(fs::read_symlink(home_ / ".local" / "bin" / "quintara-hub"), app_ / "quintara-launcher");
}

TEST_F(Installer, UpdateWaitsForTheLauncherSwapsTheFilesAndStartsItAgain) {
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    write_file(app_ / "left-over", "from 1.0.3");
    add_user_files();

    // The launcher being replaced: a process that notes its end, reaped at once so that it is really gone.
    pid_t old_launcher = ::fork();
    ASSERT_GE(old_launcher, 0);
    if (old_launcher == 0) {
        ::usleep(700 * 1000);
        std::ofstream(started(), std::ios::app) << "old launcher ended\n";
        ::_exit(0);
    }
    std::thread reaper([old_launcher] { ::waitpid(old_launcher, nullptr, 0); });

    // Run from inside the installation, as the updater does when the launcher was started there.
    Outcome result = run("cd " + quote(app_) + " && " +
                         command(installer("1.0.4"), "--unattended --update " + quote(app_) + " --wait-pid " +
                                                         std::to_string(old_launcher) +
                                                         " --relaunch -- --flag 'two words' ''"));
    reaper.join();
    ASSERT_EQ(result.status, 0) << result.output << log();
    EXPECT_EQ(result.output, "") << "unattended output belongs in the log";
    ASSERT_TRUE(wait_for_text(started(), "arg \n", 10s)) << read_file(started()) << log();
    EXPECT_EQ(read_file(started()),
              "old launcher ended\nstarted version=1.0.4\narg --flag\narg two words\narg \n");
    EXPECT_EQ(started_in(), app_.string() + "\n")
        << "the launcher starts in the installation, not the old files";
    // The new files, with everything the user kept in the folder carried over.
    Tree installed = tree(app_);
    EXPECT_EQ(take_user_files(installed), kUserFiles);
    EXPECT_EQ(installed["left-over"], "from 1.0.3");
    installed.erase("left-over");
    EXPECT_EQ(first_difference(installed, installed_tree("1.0.4")), "");
    // Nothing of the swap is left beside the installation.
    EXPECT_EQ(names_in(home_ / "apps"), (std::vector<std::string>{"cwd.txt", "quintara-hub", "started.txt"}));
    EXPECT_NE(log().find("updated " + app_.string() + " to 1.0.4"), std::string::npos) << log();
    EXPECT_NE(log().find("started " + (app_ / "quintara-launcher").string() + " (pid "), std::string::npos);
}

TEST_F(Installer, UpdateRemovesTheFolderTheUpdaterWroteItInto) {
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    fs::path folder = home_ / "quintara-hub-update-AbC123";
    fs::create_directories(folder);
    fs::copy_file(installer("1.0.4"), folder / "quintara-hub-installer.run");
    Outcome result = install(folder / "quintara-hub-installer.run", "--unattended --update " + quote(app_));
    EXPECT_EQ(result.status, 0) << log();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Installer, DamagedInstallerChangesNothingAndTheOldLauncherStartsAgain) {
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    std::string bytes = read_file(installer("1.0.4"));
    bytes[bytes.size() - 100] ^= 0x55;
    fs::path damaged = home_ / "damaged.run";
    write_file(damaged, bytes);

    EXPECT_NE(install(damaged, "--check").status, 0);
    Outcome result = install(damaged, "--unattended --update " + quote(app_) + " --relaunch -- again");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(log().find("damaged"), std::string::npos) << log();
    EXPECT_NE(read_file(app_ / "install-info").find("version=1.0.3"), std::string::npos);
    ASSERT_TRUE(wait_for_text(started(), "arg again\n", 10s)) << log();
    EXPECT_EQ(read_file(started()), "started version=1.0.3\narg again\n");
}

TEST_F(Installer, RefusesFoldersThatAreNoInstallation) {
    // A folder with a launcher but no install marker, such as a build folder, is never replaced.
    fs::path build = home_ / "build";
    fs::create_directories(build);
    write_file(build / "quintara-launcher", "binary");
    write_file(build / "CMakeCache.txt", "cache");
    Outcome update = install(installer("1.0.4"), "--unattended --update " + quote(build));
    EXPECT_EQ(update.status, 1);
    EXPECT_NE(log().find("holds no installed launcher"), std::string::npos) << log();
    EXPECT_TRUE(fs::exists(build / "CMakeCache.txt"));

    Outcome missing = install(installer("1.0.4"), "--unattended --update " + quote(home_ / "nowhere"));
    EXPECT_EQ(missing.status, 1);

    // A fresh install never goes into a folder that holds other files.
    Outcome into_home = install(installer("1.0.4"), "--unattended --install " + quote(build));
    EXPECT_EQ(into_home.status, 1);
    EXPECT_FALSE(fs::exists(build / "install-info"));
    EXPECT_TRUE(fs::exists(build / "CMakeCache.txt"));
}

// Writes below `folder` run out of room part way, as on a full disk: a tmpfs of `bytes` mounted there while
// the object lives, when this process may mount one; otherwise the commands that start with prefix() run
// under a file-size limit of 512 KiB with SIGXFSZ ignored, so that writing any larger file fails part way the
// same way.
class ScarceSpace {
  public:
    ScarceSpace(const fs::path& folder, std::uintmax_t bytes) : mount_(TestMount::tmpfs(folder, bytes)) {
        ::testing::Test::RecordProperty("scarce_space", mount_.mounted() ? "tmpfs" : "file-size limit");
    }

    std::string prefix() const { return mount_.mounted() ? "" : "trap '' XFSZ; ulimit -f 1024; "; }

  private:
    TestMount mount_;
};

// An update that fails at one of its steps (the command starts with `prefix`): the run ends with an error,
// the installation is as it was, user's entries included, nothing is left beside it, and the old launcher
// starts again in its folder.
class FailedUpdate : public Installer {
  protected:
    void expect_installation_kept(const std::string& prefix) {
        Tree before = tree(app_);
        Outcome result = run(prefix + command(installer("1.0.4"), "--unattended --update " + quote(app_) +
                                                                      " --relaunch -- again"));
        EXPECT_EQ(result.status, 1) << log();
        EXPECT_NE(log().find("error: "), std::string::npos) << log();
        EXPECT_EQ(log().find("updated "), std::string::npos) << log();
        EXPECT_EQ(first_difference(tree(app_), before), "") << log();
        ASSERT_TRUE(wait_for_text(started(), "arg again\n", 10s)) << log();
        EXPECT_EQ(read_file(started()), "started version=1.0.3\narg again\n");
        EXPECT_EQ(started_in(), app_.string() + "\n");
        EXPECT_EQ(names_in(home_ / "apps"),
                  (std::vector<std::string>{"cwd.txt", "quintara-hub", "started.txt"}));
    }

    // Mounts a tmpfs on `folder` of the installation and puts what the folder held onto it.
    TestMount mount_over(const fs::path& folder) {
        const auto copy = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
        fs::copy(folder, home_ / "held", copy);
        TestMount mount = TestMount::tmpfs(folder, 64 << 20);
        if (mount.mounted())
            fs::copy(home_ / "held", folder, copy);
        fs::remove_all(home_ / "held");
        return mount;
    }
};

TEST_F(FailedUpdate, FullDiskWhileUnpacking) {
    // Room for one installation and half of another.
    std::uintmax_t bytes = 0;
    for (const auto& [path, content] : installed_tree("1.0.4"))
        bytes += (content.size() + 4095) / 4096 * 4096;
    ScarceSpace space(home_ / "apps", bytes + bytes / 2);
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    add_user_files();
    expect_installation_kept(space.prefix());

    // A first install that runs out of room installs nothing.
    fs::path second = home_ / "apps" / "second";
    Outcome first =
        run(space.prefix() + command(installer("1.0.4"), "--unattended --install " + quote(second)));
    EXPECT_EQ(first.status, 1) << log();
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(names_in(home_ / "apps"), (std::vector<std::string>{"cwd.txt", "quintara-hub", "started.txt"}));
    EXPECT_EQ(log().find("installed 1.0.4"), std::string::npos) << log();
}

// The launcher fails to exchange the folders for another reason than a file system that cannot exchange (that
// one is UpdateLandsWhereTheFileSystemCannotExchangeFolders).
TEST_F(FailedUpdate, ExchangeThatFailsForAnotherReason) {
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    add_user_files();
    expect_installation_kept("QH_TEST_NO_EXCHANGE=1 ");
}

// The launcher's exchange, killed after it moved the installation aside and before it put the new files in
// its place (on a file system that cannot exchange in one step), leaves the folder without a launcher; the
// same run puts the installation back, the user's entries into it, starts the old launcher and keeps nothing
// beside.
TEST_F(FailedUpdate, ExchangeKilledBetweenItsTwoRenames) {
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    add_user_files();
    expect_installation_kept("QH_TEST_KILLED_BETWEEN_RENAMES=1 ");
    Outcome started = run(quote(app_ / "quintara-launcher") + " --version");
    EXPECT_EQ(started.output, "1.0.3\n");

    // Run from the folder the updater wrote it into, the installer removes that folder once the folder holds
    // a launcher again.
    fs::path folder = home_ / "quintara-hub-update-AbC123";
    fs::create_directories(folder);
    fs::copy_file(installer("1.0.4"), folder / "quintara-hub-installer.run");
    Outcome again =
        run("QH_TEST_KILLED_BETWEEN_RENAMES=1 " +
            command(folder / "quintara-hub-installer.run", "--unattended --update " + quote(app_)));
    EXPECT_EQ(again.status, 1) << log();
    EXPECT_TRUE(fs::is_regular_file(app_ / "quintara-launcher")) << log();
    EXPECT_FALSE(fs::exists(folder));
}

// A mount point cannot be replaced: the update is refused before anything is unpacked or moved, nothing is
// copied out of it, and a kill at any point of such a run followed by a whole run leaves it as it was.
TEST_F(FailedUpdate, InstallationFolderThatIsAMountPoint) {
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    TestMount mount = mount_over(app_);
    if (!mount.mounted())
        GTEST_SKIP() << mount.reason();
    add_user_files();
    const Tree before = tree(app_);

    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string line = command(installer("1.0.4"), "--unattended --update " + quote(app_));
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(end_group(start_group(line), std::nullopt), 1) << log();
    auto window =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::uniform_int_distribution<long> delays(0, window.count());
    for (int trial = 0; trial < 12 && !HasFailure(); ++trial) {
        SCOPED_TRACE("kill " + std::to_string(trial));
        end_group(start_group(line), std::chrono::microseconds(delays(random)));
        EXPECT_EQ(first_difference(tree(app_), before), "");
        EXPECT_EQ(names_in(home_ / "apps"), std::vector<std::string>{"quintara-hub"}) << "unpacked beside";
    }

    fs::remove(log_file());
    expect_installation_kept("");
    EXPECT_NE(log().find("error: refusing to replace " + app_.string() + ": it is a mount point"),
              std::string::npos)
        << log();
}

// An entry to carry over that lies on another file system (here in a folder of the installation that is a
// mount point) cannot be renamed: the run stops before it moves anything, and nothing is copied.
TEST_F(FailedUpdate, EntryOnAnotherFileSystem) {
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    TestMount mount = mount_over(app_ / "icons");
    if (!mount.mounted())
        GTEST_SKIP() << mount.reason();
    add_user_files();
    expect_installation_kept("");
    EXPECT_NE(log().find("cannot move " + (app_ / "icons" / "hicolor" / "mine.png").string()),
              std::string::npos)
        << log();
    EXPECT_NE(log().find("it is on another file system"), std::string::npos) << log();
}

// A bind mount inside the installation is on the installation's device, but renaming cannot take it along
// either (mv would copy it and empty its source): refused the same way, and its files stay where they are.
TEST_F(FailedUpdate, EntryThatIsABindMount) {
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    write_file(home_ / "elsewhere" / "Wow.exe", "client");
    fs::create_directories(app_ / "Games");
    TestMount mount = TestMount::bind(home_ / "elsewhere", app_ / "Games");
    if (!mount.mounted())
        GTEST_SKIP() << mount.reason();
    add_user_files();
    expect_installation_kept("");
    EXPECT_NE(log().find("cannot move " + (app_ / "Games").string()), std::string::npos) << log();
    EXPECT_NE(log().find("it is on another file system"), std::string::npos) << "checked before any move\n"
                                                                             << log();
    EXPECT_EQ(names_in(home_ / "elsewhere"), std::vector<std::string>{"Wow.exe"});
}

// On a file system that refuses to exchange two folders in one step (bindfs here, as NFS, CIFS, ecryptfs and
// many FUSE file systems), the update lands by two renames, with the user's entries.
TEST_F(Installer, UpdateLandsWhereTheFileSystemCannotExchangeFolders) {
    fs::create_directories(home_ / "disk");
    TestMount mount = TestMount::bindfs(home_ / "disk", home_ / "apps");
    if (!mount.mounted())
        GTEST_SKIP() << mount.reason();
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    add_user_files();

    Outcome result =
        install(installer("1.0.4"), "--unattended --update " + quote(app_) + " --relaunch -- again");
    ASSERT_EQ(result.status, 0) << log();
    EXPECT_NE(log().find("updated " + app_.string() + " to 1.0.4"), std::string::npos) << log();
    ASSERT_TRUE(wait_for_text(started(), "arg again\n", 10s)) << log();
    EXPECT_EQ(read_file(started()), "started version=1.0.4\narg again\n");
    Tree installed = tree(app_);
    EXPECT_EQ(take_user_files(installed), kUserFiles);
    EXPECT_EQ(first_difference(installed, installed_tree("1.0.4")), "");
    EXPECT_EQ(names_in(home_ / "apps"), (std::vector<std::string>{"cwd.txt", "quintara-hub", "started.txt"}));
}

// On FUSE a file of the old folder that a program holds open stays, under a new .fuse_hidden name at every
// unlink, until it is closed: the update ends all the same and starts the new version, what is left of the
// old files beside the installation does not stop a later update, and the first run after the file is closed
// removes it.
TEST_F(Installer, UpdateOnFuseEndsWhileAProgramHoldsAnOldFileOpen) {
    fs::create_directories(home_ / "disk");
    TestMount mount = TestMount::bindfs(home_ / "disk", home_ / "apps");
    if (!mount.mounted())
        GTEST_SKIP() << mount.reason();
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    add_user_files();
    const pid_t holder = start_group("exec 3<" + quote(app_ / "7za") + " sleep 600");
    // Ended with the test, also when an assertion stops it.
    struct Holding {
        pid_t group;
        bool running = true;
        void end() {
            if (std::exchange(running, false)) {
                ::kill(-group, SIGKILL);
                ::waitpid(group, nullptr, 0);
            }
        }
        ~Holding() { end(); }
    } holding{holder};
    const fs::path held = "/proc/" + std::to_string(holder) + "/fd/3";
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !fs::exists(fs::symlink_status(held)) && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(fs::symlink_status(held))) << "the file is not held open";

    const std::string update = command(installer("1.0.4"), "--unattended --update " + quote(app_));
    std::optional<int> status = end_group_within(start_group(update + " --relaunch -- again"), 60s);
    ASSERT_TRUE(status.has_value()) << "the update did not end\n" << log();
    EXPECT_EQ(*status, 0) << log();
    ASSERT_TRUE(wait_for_text(started(), "arg again\n", 10s)) << log();
    EXPECT_EQ(read_file(started()), "started version=1.0.4\narg again\n");
    Tree installed = tree(app_);
    EXPECT_EQ(take_user_files(installed), kUserFiles);
    EXPECT_EQ(first_difference(installed, installed_tree("1.0.4")), "");
    std::vector<std::string> beside = names_in(home_ / "apps");
    ASSERT_EQ(beside.size(), 4u) << log();
    EXPECT_TRUE(beside[0].starts_with(".quintara-hub.old.")) << beside[0];

    EXPECT_EQ(end_group_within(start_group(update), 60s), 0) << "with the file still open\n" << log();
    holding.end();
    // FUSE removes the hidden file a moment after its last close.
    auto hidden_files = [&] {
        int found = 0;
        for (const auto& entry : fs::recursive_directory_iterator(home_ / "apps"))
            found += entry.path().filename().string().starts_with(".fuse_hidden");
        return found;
    };
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         hidden_files() > 0 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(end_group_within(start_group(update), 60s), 0) << "with the file closed\n" << log();
    EXPECT_EQ(names_in(home_ / "apps"), (std::vector<std::string>{"cwd.txt", "quintara-hub", "started.txt"}))
        << log();
    installed = tree(app_);
    EXPECT_EQ(take_user_files(installed), kUserFiles);
    EXPECT_EQ(first_difference(installed, installed_tree("1.0.4")), "");
}

// What the installer before the one-step exchange left when it was killed during its swap; the next run puts
// the installation back or finishes the swap.
TEST_F(Installer, NextRunRepairsWhatAKilledEarlierSwapLeft) {
    struct Case {
        const char* name;
        bool moved_aside; // killed between moving the installation aside and putting the new files in place
    };
    for (const Case& left :
         {Case{"killed between the renames", true}, Case{"killed before cleaning up", false}}) {
        SCOPED_TRACE(left.name);
        fs::remove_all(home_ / "apps");
        fs::path aside = home_ / "apps" / ".quintara-hub.old.AbC123";
        fs::create_directories(aside);
        const auto copy = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
        fs::copy(reference("1.0.3"), aside / "quintara-hub", copy);
        fs::copy(reference("1.0.4"), left.moved_aside ? home_ / "apps" / ".quintara-hub.new.XyZ789" : app_,
                 copy);
        Outcome result = install(installer("1.0.4"), "--unattended --update " + quote(app_));
        EXPECT_EQ(result.status, 0) << log();
        EXPECT_EQ(first_difference(tree(app_), installed_tree("1.0.4")), "") << log();
        EXPECT_EQ(names_in(home_ / "apps"), std::vector<std::string>{"quintara-hub"});
    }
}

// What an installer that copied entries across file systems left when it was killed part way: the new folder
// with a part copy of a client that the installation still holds, and a hidden file and an icon it had moved
// over whole. The next run puts every entry back, keeps the installation's own where both hold one, and
// leaves nothing beside it.
TEST_F(Installer, NextRunRepairsWhatAKilledCopyLeft) {
    struct Case {
        const char* name;
        bool mount_point; // the installation is a mount point, so the copy went across file systems
        int status;       // the run after: the update of such a folder is refused
        const char* version;
    };
    const auto copy = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    for (const Case& left : {Case{"one file system", false, 0, "1.0.4"},
                             Case{"the installation a mount point", true, 1, "1.0.3"}}) {
        SCOPED_TRACE(left.name);
        fs::remove_all(home_ / "apps");
        fs::create_directories(app_);
        TestMount mount;
        if (left.mount_point) {
            mount = TestMount::tmpfs(app_, 64 << 20);
            if (!mount.mounted())
                GTEST_SKIP() << mount.reason();
        }
        fs::copy(reference("1.0.3"), app_, copy);
        add_user_files();
        const fs::path staged = home_ / "apps" / ".quintara-hub.new.AbC123";
        fs::copy(reference("1.0.4"), staged, copy);
        std::string list;
        for (const auto& [path, content] : installed_tree("1.0.4"))
            list += path + "\n";
        write_file(staged / ".update-carried-over", list);
        write_file(staged / "clients" / "mop" / "Wow.exe", "cli");
        for (const char* whole : {".settings", "icons/hicolor/mine.png"}) {
            fs::copy_file(app_ / whole, staged / whole);
            fs::remove(app_ / whole);
        }

        Outcome result = install(installer("1.0.4"), "--unattended --update " + quote(app_));
        EXPECT_EQ(result.status, left.status) << log();
        Tree installed = tree(app_);
        EXPECT_EQ(take_user_files(installed), kUserFiles) << log();
        EXPECT_EQ(first_difference(installed, installed_tree(left.version)), "") << log();
        EXPECT_EQ(names_in(home_ / "apps"), std::vector<std::string>{"quintara-hub"}) << log();
    }
}

// Kills the update at random points of its swap; after each kill the installation holds a complete launcher,
// old or new, that starts, the user's entries are in it or in the new folder beside it, and the next run
// finishes or undoes the swap before its own.
TEST_F(Installer, KillsDuringTheSwapAlwaysLeaveACompleteLauncher) {
    ASSERT_EQ(install(installer("1.0.3"), "--unattended --install " + quote(app_)).status, 0) << log();
    add_user_files();
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    // One update: it waits for a stand-in of the old launcher, which is ended once the new files are
    // unpacked; after `delay` the installer's process group is killed (none: it runs to its end). How long it
    // ran after the stand-in's end.
    auto update = [&](const char* version, std::optional<std::chrono::microseconds> delay) {
        fs::remove(log_file());
        pid_t waited = ::fork();
        if (waited == 0) {
            for (;;)
                ::pause();
        }
        pid_t runner = start_group(command(installer(version), "--unattended --update " + quote(app_) +
                                                                   " --wait-pid " + std::to_string(waited)));
        bool unpacked =
            wait_for_text(log_file(), "waiting for the launcher (pid " + std::to_string(waited), 60s);
        ::kill(waited, SIGKILL);
        ::waitpid(waited, nullptr, 0);
        auto ended = std::chrono::steady_clock::now();
        std::optional<int> status = end_group(runner, delay);
        EXPECT_TRUE(unpacked) << log();
        EXPECT_EQ(status.value_or(0), 0) << log();
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                     ended);
    };
    // Where the user's entries are: in the installation, or (an exchange not done) in a new folder beside it.
    auto expect_complete = [&](const char* after) {
        SCOPED_TRACE(after);
        ASSERT_TRUE(fs::is_directory(app_));
        Tree installed = tree(app_);
        Tree user = take_user_files(installed);
        installed.erase(".update-carried-over"); // the swap's own note, removed by the next run
        std::string version =
            installed["install-info"].find("1.0.4") != std::string::npos ? "1.0.4" : "1.0.3";
        EXPECT_EQ(first_difference(installed, installed_tree(version.c_str())), "");
        Outcome started = run(quote(app_ / "quintara-launcher") + " --version");
        EXPECT_EQ(started.status, 0);
        EXPECT_EQ(started.output, version + "\n");
        for (const auto& entry : fs::directory_iterator(home_ / "apps"))
            if (entry.path().filename().string().starts_with(".quintara-hub.new.")) {
                Tree staged = tree(entry.path());
                user.merge(take_user_files(staged));
            }
        EXPECT_EQ(user, kUserFiles);
    };

    // A first run, not killed, tells how long the swap takes.
    auto window = std::max(update("1.0.4", std::nullopt), std::chrono::microseconds(50000));
    expect_complete("a whole update");
    ASSERT_FALSE(HasFailure());
    std::uniform_int_distribution<long> delays(0, window.count());
    for (int trial = 0; trial < 24; ++trial) {
        update(trial % 2 ? "1.0.4" : "1.0.3", std::chrono::microseconds(delays(random)));
        expect_complete(("kill " + std::to_string(trial)).c_str());
        if (HasFailure())
            return; // the first failing trial tells enough
    }
    update("1.0.4", std::nullopt);
    Tree installed = tree(app_);
    EXPECT_EQ(take_user_files(installed), kUserFiles);
    EXPECT_EQ(first_difference(installed, installed_tree("1.0.4")), "");
    EXPECT_EQ(names_in(home_ / "apps"), std::vector<std::string>{"quintara-hub"});
}

// The packages cpack makes from this build.
class Packages : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kBuild / "CPackConfig.cmake"))
            GTEST_SKIP() << "this build has no package configuration";
        std::string pattern = (fs::temp_directory_path() / "qh-cpack-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        out_ = pattern;
    }
    void TearDown() override {
        if (!out_.empty())
            fs::remove_all(out_);
    }

    // Builds the package of `generator` and returns the listing of its files.
    std::string package(const std::string& generator, const std::string& list_command) {
        Outcome made = run("cpack -G " + generator + " -B " + quote(out_) + " --config " +
                           quote(kBuild / "CPackConfig.cmake"));
        EXPECT_EQ(made.status, 0) << made.output;
        for (const auto& entry : fs::directory_iterator(out_))
            if (entry.is_regular_file())
                return run(list_command + " " + quote(entry.path())).output;
        ADD_FAILURE() << "no package in " << out_;
        return {};
    }

    static void expect_layout(const std::string& listing, const std::string& prefix) {
        for (const std::string& file :
             {prefix + "lib/quintara-hub/quintara-launcher", prefix + "lib/quintara-hub/7za",
              prefix + "lib/quintara-hub/install-info",
              prefix + "bin/quintara-hub -> ../lib/quintara-hub/quintara-launcher",
              prefix + "share/applications/quintara-hub.desktop"})
            EXPECT_NE(listing.find(file), std::string::npos) << file << "\n" << listing;
        for (const char* size :
             {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512"})
            EXPECT_NE(listing.find(prefix + "share/icons/hicolor/" + size + "/apps/quintara-hub.png"),
                      std::string::npos)
                << size;
    }

    fs::path out_;
};

TEST_F(Packages, DebInstallsUnderUsr) {
    expect_layout(package("DEB", "dpkg-deb -c"), "./usr/");
    for (const auto& entry : fs::directory_iterator(out_)) {
        if (entry.path().extension() != ".deb")
            continue;
        std::string control = run("dpkg-deb -I " + quote(entry.path())).output;
        EXPECT_NE(control.find("Package: quintara-hub"), std::string::npos) << control;
        EXPECT_NE(control.find("libwebkit2gtk-4.1-0"), std::string::npos) << control;
    }
}

TEST_F(Packages, ArchiveIsARelocatableTree) {
    expect_layout(package("TGZ", "tar -tvzf"), "-linux-x86_64/");
}

} // namespace
