/*
 * Implements the updater's two commands, each answered from a worker on the task runtime. A check
 * asks the configured endpoints in order for a release manifest, compares its version with the
 * running one, picks the package for this platform and stores it in `releases_` under a new rid
 * guarded by `mutex_`. A download_and_install call takes a stored release by that rid.
 * `installing_` lets only one install run at a time. The install checks the key, signature and
 * launcher folder, downloads into a private temporary folder within size limits, verifies the
 * file, starts the installer and then asks the main thread to end the launcher.
 */
#include "shell/plugins/updater_plugin.h"

#include "shell/core/app.h"
#include "shell/core/http_client.h"
#include "shell/core/minisign.h"
#include "shell/core/os_error.h"
#include "shell/core/update_endpoint.h"

#include <charconv>
#include <optional>
#include <unistd.h>

namespace shell {
namespace {

// Ceiling on a manifest body; the chunk callback in fetch_manifest fails the request as soon as
// the body would pass it.
constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
// File name of the downloaded installer inside the private temporary folder made for each install.
constexpr const char* kInstallerName = "quintara-hub-installer.run";

bool is_success(long status) {
    return status >= 200 && status < 300;
}

// Gives nullopt when the header is missing or is not a whole unsigned decimal number, such as
// "12abc", "-1" or a value too big for 64 bits. A download without a usable length is then bounded
// only by the ceiling.
std::optional<std::uint64_t> content_length(const HttpResponseHead& head) {
    auto value = head.header("Content-Length");
    if (!value)
        return std::nullopt;
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (error != std::errc() || end != value->data() + value->size())
        return std::nullopt;
    return length;
}

// Accepts only JSON integers that are not negative: 7 gives 7, while -1, 7.5, "7" and a missing
// key give nullopt. Signed and unsigned integer storage are read separately so large unsigned
// values keep their full range.
std::optional<std::uint64_t> unsigned_arg(const Json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_number_integer())
        return std::nullopt;
    if (found->is_number_unsigned())
        return found->get<std::uint64_t>();
    auto value = found->get<std::int64_t>();
    if (value < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

// Every request of the updater, and every redirect it follows, goes only to addresses that an update may
// come from: a plain-http hop on the way could answer in the release host's place.
HttpClientOptions update_client_options() {
    HttpClientOptions options;
    options.check_url = &check_update_address;
    return options;
}

// The manifest one endpoint serves: nullopt for "no update" (204), else the manifest; the error of a failed
// request, an error status or a body that is no manifest.
Result<std::optional<ReleaseManifest>> fetch_manifest(const std::string& url, const std::string& user_agent) {
    // The first address is checked before any request is made; redirects are checked through the
    // client options.
    if (auto allowed = check_update_address(url); !allowed)
        return Error{allowed.error()};
    HttpClient client(update_client_options());
    long status = 0;
    std::string body;
    HttpRequest request{HttpMethod::get, url, {{"Accept", "application/json"}, {"User-Agent", user_agent}}};
    // The head callback only records the status, so error statuses are judged after the body has
    // been read. The chunk callback tests the size before appending, so the buffer never holds
    // more than the ceiling.
    auto outcome = client.send(
        request,
        [&](const HttpResponseHead& head) -> Result<void> {
            status = head.status;
            return {};
        },
        [&](std::string_view chunk) -> Result<void> {
            if (body.size() + chunk.size() > kMaxManifestBytes)
                return Error{"the release manifest from " + url + " is larger than 1 MiB"};
            body.append(chunk);
            return {};
        });
    if (!outcome)
        return Error{outcome.error().text};
    // 204 is tested before the success range, so a "no update" answer is never parsed as a
    // manifest.
    if (status == 204)
        return std::optional<ReleaseManifest>();
    if (!is_success(status))
        return Error{"the update endpoint " + url + " answered " + status_line(status)};
    auto document = parse_json(body);
    if (!document)
        return Error{"the release manifest from " + url + " is not valid JSON"};
    auto manifest = parse_release_manifest(*document);
    if (!manifest)
        return Error{manifest.error()};
    return std::optional<ReleaseManifest>(std::move(manifest.value()));
}

} // namespace

// Without an end_launcher from the environment, the launcher exits with status 0.
UpdaterPlugin::UpdaterPlugin(UpdaterEnvironment environment) : environment_(std::move(environment)) {
    if (!environment_.end_launcher)
        environment_.end_launcher = [](AppHandle& app) { app.exit(0); };
}

Result<void> UpdaterPlugin::setup(AppHandle& app, const Json& settings) {
    app_ = &app;
    // The running version is read here; check later parses it as semver and rejects every check if
    // it does not parse.
    current_version_ = to_string(app.context().package.version);
    // With settings that are not an object, endpoints stay empty and the key stays empty, so check
    // rejects for lack of endpoints and install fails to decode the key.
    if (!settings.is_object())
        return {};
    // Malformed settings are not fatal at start-up: check and install report them when they are used.
    if (auto endpoints = settings.find("endpoints"); endpoints != settings.end() && endpoints->is_array())
        for (const Json& endpoint : *endpoints)
            if (endpoint.is_string())
                endpoints_.push_back(endpoint.get<std::string>());
    // Endpoint entries that are not strings are skipped without an error; a pubkey that is not a
    // string leaves the key empty.
    if (auto pubkey = settings.find("pubkey"); pubkey != settings.end() && pubkey->is_string())
        pubkey_ = pubkey->get<std::string>();
    return {};
}

std::string UpdaterPlugin::user_agent() const {
    return "quintara-launcher-updater/" + current_version_;
}

std::vector<std::string> UpdaterPlugin::platform_keys() const {
    return shell::platform_keys(environment_.os, environment_.arch, environment_.installer_kind);
}

// Both commands return true once accepted and answer later from a worker; the invocation is copied
// into the task, so it stays valid after this call returns. Any other command returns false.
bool UpdaterPlugin::handle(std::string_view command, Invocation& invocation) {
    if (command == "check") {
        invocation.app->tasks().spawn([this, invocation]() { check(invocation); });
        return true;
    }
    if (command != "download_and_install")
        return false;
    // Arguments are checked here on the main thread, so a bad call is rejected at once without
    // spawning a task.
    const Json* args = std::get_if<Json>(&invocation.payload);
    auto rid = args && args->is_object() ? unsigned_arg(*args, "rid") : std::nullopt;
    auto callback = args && args->is_object() ? unsigned_arg(*args, "onEvent") : std::nullopt;
    if (!rid || !callback) {
        invocation.responder.reject("invalid args for command download_and_install: `rid` and `onEvent` must "
                                    "be unsigned integers");
        return true;
    }
    invocation.app->tasks().spawn([this, invocation, rid = *rid, callback = *callback]() {
        download_and_install(invocation, rid, callback);
    });
    return true;
}

// Worker thread.
void UpdaterPlugin::check(Invocation invocation) {
    const Responder& responder = invocation.responder;
    if (endpoints_.empty())
        return responder.reject("no update endpoint is configured");
    // Parsed once, before any endpoint is asked, so a bad running version costs no network
    // request.
    auto current = parse_semver(current_version_);
    if (!current)
        return responder.reject(current.error());
    const EndpointVariables variables{current_version_, environment_.os, environment_.arch,
                                      environment_.installer_kind};
    std::string last_error;
    // Endpoints are tried in order and a failing one only moves on to the next. The first one that
    // answers decides the outcome, even when the answer is "no update". If all fail, only the last
    // failure's text is reported.
    for (const std::string& endpoint : endpoints_) {
        auto fetched = fetch_manifest(fill_endpoint_variables(endpoint, variables), user_agent());
        if (!fetched) {
            last_error = fetched.error();
            continue;
        }
        if (!fetched.value())
            return responder.resolve(nullptr);
        ReleaseManifest& manifest = *fetched.value();
        // A release that is equal or older counts as no update: running 1.4.0 with a 1.4.0
        // manifest resolves null.
        if (compare_semver(manifest.version, current.value()) <= 0)
            return responder.resolve(nullptr);
        auto keys = platform_keys();
        // A manifest without a package for this platform rejects the call; the next endpoint is
        // not asked.
        auto package = select_package(manifest, keys);
        if (!package)
            return responder.reject(package.error());
        Json handle = Json::object();
        std::uint64_t rid = 0;
        {
            // Checks can run on several workers at once, so the rid is taken and the release
            // stored under the same lock. Rids start at 1 and count up.
            std::lock_guard lock(mutex_);
            rid = next_rid_++;
            handle["rid"] = rid;
            handle["available"] = true;
            handle["currentVersion"] = current_version_;
            handle["version"] = manifest.version_text;
            handle["date"] = manifest.pub_date ? Json(*manifest.pub_date) : Json();
            handle["body"] = manifest.notes ? Json(*manifest.notes) : Json();
            handle["rawJson"] = manifest.raw;
            releases_.emplace(rid, Release{std::move(manifest), std::move(package.value())});
        }
        return responder.resolve(std::move(handle));
    }
    responder.reject("no valid release manifest could be fetched: " + last_error);
}

// Worker thread.
void UpdaterPlugin::download_and_install(Invocation invocation, std::uint64_t rid, std::uint64_t callback) {
    // The release is copied out under the lock, so the long download and install run without
    // holding `mutex_`.
    std::optional<Release> release;
    {
        std::lock_guard lock(mutex_);
        if (auto found = releases_.find(rid); found != releases_.end())
            release = found->second;
    }
    if (!release)
        return invocation.responder.reject("no update with id " + std::to_string(rid) + " is known");
    // exchange sets the flag and returns its previous value, so a second call made while one is
    // still running is rejected. The flag is cleared only on failure; after a successful start it
    // stays set while the launcher ends.
    if (installing_.exchange(true))
        return invocation.responder.reject("an update is already being installed");
    AppHandle& app = *invocation.app;
    const std::string window = invocation.window_label;
    // Each install event is forwarded to the page callback `onEvent` in the window that made the
    // call.
    auto result = install(*release, [&app, window, callback](Json event) {
        app.run_callback(window, callback, std::move(event));
    });
    // On failure the flag is cleared first, so a later call can try again.
    if (!result) {
        installing_ = false;
        return invocation.responder.reject(result.error());
    }
    // The installer runs; the launcher ends now and the call is never answered.
    app.post_to_main([this, &app] { environment_.end_launcher(app); });
}

// Worker thread. Nothing is started unless every check passed; on any failure the temporary folder with the
// downloaded file is removed.
Result<void> UpdaterPlugin::install(const Release& release, const std::function<void(Json)>& on_event) {
    // Key and signature are decoded before the launcher is located or anything is downloaded, so a
    // broken configuration fails at once.
    auto key = minisign::decode_public_key(pubkey_);
    if (!key)
        return Error{"the configured update public key is unusable: " + key.error()};
    auto signature = minisign::decode_signature(release.package.signature);
    if (!signature)
        return Error{"the update's signature is unusable: " + signature.error()};
    auto launcher = environment_.locate_launcher();
    if (!launcher)
        return Error{launcher.error()};
    std::error_code ignored;
    // Only a folder holding the install marker is updated; without it the install stops before any
    // download.
    if (!std::filesystem::is_regular_file(launcher->install_dir / kInstallMarker, ignored))
        return Error{"the running launcher is not an installed copy: " + launcher->install_dir.string() +
                     " has no " + std::string(kInstallMarker)};
    // The installer swaps the whole folder, so it needs to write beside it; a system-wide installation is the
    // package manager's to update.
    const std::filesystem::path parent = launcher->install_dir.parent_path();
    // The test runs against the parent folder, not the install folder itself.
    if (::access(parent.c_str(), W_OK) != 0)
        return Error{"the running launcher cannot update itself: " + parent.string() + " is not writable (" +
                     last_os_error_text() + ")"};
    // Nor can it replace a folder that is a mount point: the package would be downloaded for nothing.
    if (is_mount_point(launcher->install_dir))
        return Error{"the running launcher cannot update itself: " + launcher->install_dir.string() +
                     " is a mount point, and an update replaces the whole folder"};
    // Nor move over what the folder holds on another file system: the installer takes the entries along only
    // by renaming, and would refuse them after the download.
    if (auto mounted = carried_entry_on_another_file_system(launcher->install_dir,
                                                            package_folders(launcher->install_dir)))
        return Error{"the running launcher cannot update itself: " + mounted->string() +
                     " is on another file system than " + launcher->install_dir.string() +
                     " (a mount point), and an update moves the folder's entries only by renaming"};
    // The package address is checked by itself, because it comes from the manifest and not from
    // the configured endpoints.
    const std::string& url = release.package.url;
    if (auto allowed = check_update_address(url); !allowed)
        return Error{allowed.error()};

    // An empty temp_root falls back to the system temporary folder; an error from that lookup is
    // ignored.
    std::filesystem::path root = environment_.temp_root;
    if (root.empty())
        root = std::filesystem::temp_directory_path(ignored);
    auto folder = PrivateTempFolder::create(root, "quintara-hub-update-");
    if (!folder)
        return Error{folder.error()};
    auto file = InstallerFile::create(folder->path() / kInstallerName);
    if (!file)
        return Error{file.error()};

    // The body is read no further than its announced length and never past the ceiling, so that a host
    // cannot fill the disk.
    const std::uint64_t ceiling = environment_.max_package_bytes;
    std::optional<std::uint64_t> expected;
    std::string source; // the address that sends the body
    auto larger_than_ceiling = [&] {
        return Error{"the update package download from " + source + " is larger than " +
                     std::to_string(ceiling) + " bytes"};
    };
    HttpClient client(update_client_options());
    HttpRequest request{
        HttpMethod::get, url, {{"Accept", "application/octet-stream"}, {"User-Agent", user_agent()}}};
    auto outcome = client.send(
        request,
        [&](const HttpResponseHead& head) -> Result<void> {
            // Error messages from here on name this address rather than the requested one.
            source = head.url;
            if (!is_success(head.status))
                return Error{"the update package download from " + source + " answered " +
                             status_line(head.status)};
            expected = content_length(head);
            // A length announced above the ceiling ends the request before any body byte is
            // written.
            if (expected && *expected > ceiling)
                return larger_than_ceiling();
            on_event(Json{{"event", "Started"},
                          {"data", {{"contentLength", expected ? Json(*expected) : Json()}}}});
            return {};
        },
        [&](std::string_view chunk) -> Result<void> {
            // Empty chunks produce no Progress event and no write.
            if (chunk.empty())
                return {};
            // The new total is tested against the announced length and the ceiling before writing,
            // so the file never exceeds either. With 1000 bytes announced, 900 already written and
            // a 200-byte chunk, the total of 1100 fails and nothing of that chunk is written.
            const std::uint64_t total = file->size() + chunk.size();
            if (expected && total > *expected)
                return Error{"the update package download from " + source + " is longer than its announced " +
                             std::to_string(*expected) + " bytes"};
            if (total > ceiling)
                return larger_than_ceiling();
            if (auto written = file->write(chunk); !written)
                return written;
            on_event(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
            return {};
        });
    if (!outcome)
        return Error{outcome.error().text};
    // Catches a body shorter than announced: 900 of 1000 bytes fails here. Without an announced
    // length, any size up to the ceiling passes.
    if (expected && file->size() != *expected)
        return Error{"the update package download ended after " + std::to_string(file->size()) + " of " +
                     std::to_string(*expected) + " bytes"};
    // A failed close is reported before the signature is checked.
    if (auto closed = file->close(); !closed)
        return closed;
    // Finished is sent before verification, so the page can still see Finished followed by a
    // rejection.
    on_event(Json{{"event", "Finished"}});

    // The signature is checked against the file on disk after it is closed, not against the
    // streamed chunks.
    if (auto verified = minisign::verify_file(file->path(), signature.value(), key.value()); !verified)
        return Error{"the update package's signature does not verify: " + verified.error()};
    // The installer command carries this process's id and the launcher's original arguments
    // together with the file and the install folder.
    auto command = installer_command(file->path(), launcher->install_dir, ::getpid(), launcher->arguments);
    if (auto started = environment_.start_installer(command); !started)
        return Error{"the update installer could not be started: " + started.error()};
    folder->keep(); // the installer removes its folder when it is done
    return {};
}

} // namespace shell
