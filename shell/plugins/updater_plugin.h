// The self-updater plugin: "check" asks the update endpoints for a newer release; "download_and_install"
// downloads its package with progress callbacks, checks its minisign signature, starts the installer it
// carries and ends the launcher.
#pragma once

#include "shell/core/plugin.h"
#include "shell/core/release_manifest.h"
#include "shell/core/update_install.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace shell {

// The most an update package may hold; a download that would pass it ends.
inline constexpr std::uint64_t kMaxUpdatePackageBytes = std::uint64_t{512} * 1024 * 1024;

// What the updater needs from the system; tests replace the parts that would end or leave the process.
struct UpdaterEnvironment {
    std::string os = "linux";
    std::string arch = "x86_64";
    std::string installer_kind = "run"; // the self-extracting installer the update packages carry
    // Where the fresh temporary folder for a downloaded installer is made; empty: the system's temporary
    // folder ($TMPDIR or /tmp).
    std::filesystem::path temp_root;
    // The largest package a download takes, announced or not.
    std::uint64_t max_package_bytes = kMaxUpdatePackageBytes;
    // The running launcher's folder and arguments. Any thread.
    std::function<Result<RunningLauncher>()> locate_launcher = &running_launcher;
    // Starts the installer's command line without waiting for it. Any thread.
    std::function<Result<void>(const std::vector<std::string>&)> start_installer = &start_detached;
    // Ends the launcher once the installer runs. Main thread.
    std::function<void(AppHandle&)> end_launcher;
};

class UpdaterPlugin final : public Plugin {
  public:
    explicit UpdaterPlugin(UpdaterEnvironment environment = {});

    std::string name() const override { return "updater"; }
    // Reads `endpoints` (a list of addresses) and `pubkey` (base64 of a minisign public-key file). Main
    // thread.
    Result<void> setup(AppHandle& app, const Json& settings) override;
    // "check" {} and "download_and_install" {rid, onEvent}; both answer from a worker. Main thread.
    bool handle(std::string_view command, Invocation& invocation) override;

  private:
    struct Release {
        ReleaseManifest manifest;
        ReleasePackage package;
    };

    void check(Invocation invocation);
    void download_and_install(Invocation invocation, std::uint64_t rid, std::uint64_t callback);
    Result<void> install(const Release& release, const std::function<void(Json)>& on_event);
    std::string user_agent() const;
    std::vector<std::string> platform_keys() const;

    UpdaterEnvironment environment_;
    AppHandle* app_ = nullptr;
    std::vector<std::string> endpoints_;
    std::string pubkey_;
    std::string current_version_;

    std::mutex mutex_;
    std::map<std::uint64_t, Release> releases_; // by rid
    std::uint64_t next_rid_ = 1;
    std::atomic<bool> installing_{false};
};

} // namespace shell
