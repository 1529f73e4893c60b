// The packages and the update installer: the desktop entry, the installer's install and unattended update
// modes run for real in temporary folders, and the .deb and .tar.gz that cpack makes from this build.
#include "test_files.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qh_test::read_file;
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

bool wait_for_text(const fs::path& file, const std::string& text, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (read_file(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(DesktopEntry, PassesDesktopFileValidate) {
    Outcome result = run("desktop-file-validate " + quote(kSource / "packaging" / "quintara-hub.desktop"));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
}

// Two installers (1.0.3 and 1.0.4) around a stand-in launcher that records how it was started.
class Installer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "qh-installer-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = new fs::path(pattern);
        fs::path launcher = *dir_ / "launcher";
        write_file(launcher,
                   "#!/bin/sh\nrecord=\"$(dirname \"$0\")/../started.txt\"\n"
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

    // Runs an installer with a fresh HOME and XDG folders.
    Outcome install(const fs::path& which, const std::string& arguments) const {
        return run("env HOME=" + quote(home_) + " XDG_DATA_HOME=" + quote(home_ / "data") +
                   " XDG_STATE_HOME=" + quote(home_ / "state") + " sh " + quote(which) + " " + arguments);
    }
    std::string log() const { return read_file(home_ / "state" / "quintara-hub" / "update.log"); }
    fs::path started() const { return home_ / "apps" / "started.txt"; }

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

    // The launcher being replaced: a process that notes its end, reaped at once so that it is really gone.
    pid_t old_launcher = ::fork();
    ASSERT_GE(old_launcher, 0);
    if (old_launcher == 0) {
        ::usleep(700 * 1000);
        std::ofstream(started(), std::ios::app) << "old launcher ended\n";
        ::_exit(0);
    }
    std::thread reaper([old_launcher] { ::waitpid(old_launcher, nullptr, 0); });

    Outcome result = install(installer("1.0.4"), "--unattended --update " + quote(app_) + " --wait-pid " +
                                                     std::to_string(old_launcher) +
                                                     " --relaunch -- --flag 'two words' ''");
    reaper.join();
    ASSERT_EQ(result.status, 0) << result.output << log();
    EXPECT_EQ(result.output, "") << "unattended output belongs in the log";
    ASSERT_TRUE(wait_for_text(started(), "arg \n", 10s)) << read_file(started()) << log();
    EXPECT_EQ(read_file(started()),
              "old launcher ended\nstarted version=1.0.4\narg --flag\narg two words\narg \n");
    EXPECT_NE(read_file(app_ / "install-info").find("version=1.0.4"), std::string::npos);
    EXPECT_FALSE(fs::exists(app_ / "left-over")) << "the folder is replaced as a whole";
    // Nothing of the swap is left beside the installation.
    std::vector<fs::path> beside{fs::directory_iterator(home_ / "apps"), fs::directory_iterator()};
    EXPECT_EQ(beside.size(), 2u); // quintara-hub and started.txt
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
