#include "src/downloader/download_task.h"

#include "shell/core/http_client.h"
#include "shell/core/os_error.h"
#include "shell/core/sidecar.h"
#include "src/downloader/extract.h"
#include "src/downloader/manifest.h"
#include "src/downloader/part_file.h"
#include "src/downloader/resume.h"

#include <optional>
#include <system_error>
#include <utility>

namespace quintara::downloader {
namespace {

using shell::Error;
using shell::HttpError;
using shell::Result;

constexpr const char* cancelled_text = "cancelled";

class DownloadTask {
  public:
    DownloadTask(std::string manifest_url, std::string install_path,
                 std::shared_ptr<std::atomic<bool>> cancel_flag, const ProgressSink& sink,
                 const DownloadOptions& options)
        : manifest_url_(std::move(manifest_url)), install_path_(std::move(install_path)),
          cancel_flag_(std::move(cancel_flag)), sink_(sink), options_(options),
          temporary_folder_(std::filesystem::path(install_path_) / temporary_folder_name) {}

    Result<void> run() {
        cancel_flag_->store(false, std::memory_order_relaxed);
        shell::HttpClientOptions client_options;
        client_options.stall_timeout = options_.stall_timeout;
        client_options.receive_buffer_size = options_.receive_buffer_size;
        client_options.should_abort = [flag = cancel_flag_] { return flag->load(std::memory_order_relaxed); };
        client_options.low_speed = options_.low_speed;
        client_options.check_redirect = [this](const std::string& from,
                                               const std::string& to) -> Result<void> {
            if (shell::redirect_leaves_https(from, to)) {
                return Error{refused_redirect_prefix_ + "Weiterleitung von https auf http abgelehnt (" + to +
                             ")"};
            }
            return {};
        };
        client_.emplace(std::move(client_options));

        if (auto loaded = load_manifest(); !loaded) {
            return loaded;
        }
        for (const auto& name : manifest_.parts) {
            if (!is_plain_file_name(name)) {
                return invalid_name(name);
            }
        }
        if (!is_plain_file_name(manifest_.archive)) {
            return invalid_name(manifest_.archive);
        }

        auto folder = PartFolder::open(temporary_folder_);
        if (!folder) {
            return Error{folder.error()};
        }
        folder_.emplace(std::move(folder).value());

        overall_ = 0;
        for (const auto& name : manifest_.parts) {
            overall_ += folder_->size_of(name);
        }
        parts_total_ = manifest_.parts.size();
        for (index_ = 0; index_ < parts_total_; ++index_) {
            if (auto fetched = fetch_part(manifest_.parts[index_]); !fetched) {
                return fetched;
            }
        }
        return extract_and_finish();
    }

  private:
    bool cancel_requested() const { return cancel_flag_->load(std::memory_order_relaxed); }

    void emit(DownloadPhase phase, const std::string& part_name) {
        if (!sink_) {
            return;
        }
        DownloadProgress progress;
        progress.partIndex = index_;
        progress.partsTotal = parts_total_;
        progress.partName = part_name;
        progress.overallBytesDownloaded = overall_;
        progress.overallBytesTotal = manifest_.totalBytes;
        progress.phase = phase;
        sink_(progress);
    }

    void emit_whole(DownloadPhase phase) {
        index_ = parts_total_;
        overall_ = manifest_.totalBytes;
        emit(phase, std::string());
    }

    Result<void> cancelled(const std::string& part_name) {
        emit(DownloadPhase::cancelled, part_name);
        return Error{cancelled_text};
    }

    static Result<void> invalid_name(const std::string& name) {
        return Error{"Ungültiger Dateiname im Manifest: " + name};
    }

    Result<void> load_manifest() {
        const std::string unreadable = "Manifest ist kein gültiges JSON: error decoding response body";
        std::string body;
        auto on_head = [](const shell::HttpResponseHead& head) -> Result<void> {
            if (head.status < 200 || head.status > 299) {
                return Error{"Manifest konnte nicht geladen werden: " + shell::status_line(head.status)};
            }
            return {};
        };
        auto on_chunk = [&](std::string_view chunk) -> Result<void> {
            if (body.size() + chunk.size() > options_.max_manifest_bytes) {
                return Error{unreadable};
            }
            body.append(chunk);
            return {};
        };
        refused_redirect_prefix_ = "Manifest konnte nicht geladen werden: ";
        auto outcome = client_->send({shell::HttpMethod::get, manifest_url_, {}}, on_head, on_chunk);
        if (!outcome) {
            switch (outcome.error().kind) {
            case HttpError::Kind::aborted:
                return cancelled(std::string());
            case HttpError::Kind::request:
                return Error{"Manifest konnte nicht geladen werden: " + outcome.error().text};
            case HttpError::Kind::body:
                return Error{unreadable};
            case HttpError::Kind::rejected:
                return Error{outcome.error().text};
            }
        }
        auto manifest = parse_manifest(body);
        if (!manifest) {
            return Error{unreadable};
        }
        manifest_ = std::move(manifest).value();
        return {};
    }

    // The length the server's HEAD answer gives the part, 0 when it gives none; a failed HEAD is not an
    // error. None when a cancel ended the wait.
    std::optional<std::uint64_t> head_request(const std::string& url) {
        std::uint64_t length = 0;
        auto on_head = [&](const shell::HttpResponseHead& head) -> Result<void> {
            length = head_length(head.status, head.header("Content-Length"));
            return {};
        };
        auto outcome = client_->send({shell::HttpMethod::head, url, {}}, on_head, nullptr);
        if (!outcome && outcome.error().kind == HttpError::Kind::aborted) {
            return std::nullopt;
        }
        return outcome ? length : 0;
    }

    Result<void> fetch_part(const std::string& name) {
        if (cancel_requested()) {
            return cancelled(name);
        }
        std::string url = manifest_.baseUrl + name;
        refused_redirect_prefix_ = "Download fehlgeschlagen für " + name + ": ";
        if (auto removed = folder_->remove_foreign(name); !removed) {
            return Error{"Download fehlgeschlagen für " + name + ": " + removed.error()};
        }
        std::uint64_t existing = folder_->size_of(name);

        auto length = head_request(url);
        if (!length) {
            return cancelled(name);
        }
        if (part_is_complete(existing, *length)) {
            return {};
        }

        shell::HttpRequest request{shell::HttpMethod::get, url, {}};
        std::optional<std::string> range = range_for(existing);
        if (range) {
            request.headers.push_back({"Range", *range});
        }
        std::optional<PartFile> file;
        bool cancel_seen = false;
        auto on_head = [&](const shell::HttpResponseHead& head) -> Result<void> {
            if (head.status < 200 || head.status > 299) {
                return Error{"Download fehlgeschlagen (" + shell::status_line(head.status) + "): " + name};
            }
            auto opened = folder_->open_part(name);
            if (!opened) {
                return Error{opened.error()};
            }
            file.emplace(std::move(opened).value());
            if (answer_restarts_part(range.has_value(), head.status)) {
                if (auto emptied = file->truncate(); !emptied) {
                    return emptied;
                }
                overall_ = overall_after_restart(overall_, existing);
                existing = 0;
            }
            return {};
        };
        auto on_chunk = [&](std::string_view chunk) -> Result<void> {
            if (cancel_requested()) {
                cancel_seen = true;
                return Error{cancelled_text};
            }
            if (auto written = file->write_all(chunk); !written) {
                return written;
            }
            existing += chunk.size();
            overall_ += chunk.size();
            emit(DownloadPhase::downloading, name);
            return {};
        };
        auto outcome = client_->send(request, on_head, on_chunk);
        if (outcome) {
            return {};
        }
        const HttpError& failure = outcome.error();
        if (failure.kind == HttpError::Kind::aborted ||
            (failure.kind == HttpError::Kind::rejected && cancel_seen)) {
            return cancelled(name);
        }
        if (failure.kind == HttpError::Kind::request) {
            return Error{"Download fehlgeschlagen für " + name + ": " + failure.text};
        }
        return Error{failure.text};
    }

    Result<void> extract_and_finish() {
        emit_whole(DownloadPhase::extracting);
        std::string archive_path = (temporary_folder_ / manifest_.archive).string();
        auto program = shell::sidecar_path("7za", options_.sidecar_dir);
        if (!program) {
            return Error{"7za Sidecar nicht gefunden: " + program.error()};
        }
        if (auto extracted = extract_archive(*program, archive_path, install_path_); !extracted) {
            return extracted;
        }
        std::error_code ignored;
        std::filesystem::remove_all(temporary_folder_, ignored);
        emit_whole(DownloadPhase::done);
        return {};
    }

    std::string manifest_url_;
    std::string install_path_;
    std::shared_ptr<std::atomic<bool>> cancel_flag_;
    const ProgressSink& sink_;
    const DownloadOptions& options_;
    std::filesystem::path temporary_folder_;
    std::optional<shell::HttpClient> client_;
    std::optional<PartFolder> folder_;
    // Leads the text of a refused redirect: names the manifest or the part being fetched.
    std::string refused_redirect_prefix_;
    Manifest manifest_;
    std::uint64_t parts_total_ = 0;
    std::uint64_t overall_ = 0;
    std::uint64_t index_ = 0;
};

} // namespace

shell::Result<void> download_client(const std::string& manifest_url, const std::string& install_path,
                                    const std::shared_ptr<std::atomic<bool>>& cancel_flag,
                                    const ProgressSink& emit_progress, const DownloadOptions& options) {
    DownloadTask task(manifest_url, install_path, cancel_flag, emit_progress, options);
    return task.run();
}

} // namespace quintara::downloader
