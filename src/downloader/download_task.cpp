/*
 * Downloads a split archive listed by a JSON manifest into a temporary folder under the install
 * path, then unpacks it with the 7za sidecar. run clears the cancel flag, builds one HTTP client
 * whose abort and redirect checks read the task's state, loads the manifest, checks the file
 * names, opens the part folder and fetches the parts in order. Each part is sized with a HEAD
 * request, then kept, dropped or resumed with a Range request, and fetched once more from the
 * start when a resumed answer cannot continue it. The shared cancel flag stops work between parts
 * and between body chunks.
 */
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
    // `sink` and `options` are held by reference, so they must outlive the task. download_client
    // keeps them alive for the whole run.
    DownloadTask(std::string manifest_url, std::string install_path,
                 std::shared_ptr<std::atomic<bool>> cancel_flag, const ProgressSink& sink,
                 const DownloadOptions& options)
        : manifest_url_(std::move(manifest_url)), install_path_(std::move(install_path)),
          cancel_flag_(std::move(cancel_flag)), sink_(sink), options_(options),
          temporary_folder_(std::filesystem::path(install_path_) / temporary_folder_name) {}

    Result<void> run() {
        // A cancel that was set before this point is cleared, so it does not stop this run.
        cancel_flag_->store(false, std::memory_order_relaxed);
        shell::HttpClientOptions client_options;
        client_options.stall_timeout = options_.stall_timeout;
        client_options.receive_buffer_size = options_.receive_buffer_size;
        // The lambda copies the shared pointer, so the client's abort check holds its own
        // reference to the flag.
        client_options.should_abort = [flag = cancel_flag_] { return flag->load(std::memory_order_relaxed); };
        client_options.low_speed = options_.low_speed;
        // Captures this because the check reads refused_redirect_prefix_. load_manifest and
        // fetch_part set that prefix before each send, so a refused redirect names what was being
        // fetched.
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
        // Names are checked before any file is touched, because they are joined to the temporary
        // folder path and to the base URL.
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

        // Starts the overall count with the bytes already on disk from earlier runs, so a resumed
        // download's progress does not begin at zero.
        overall_ = 0;
        for (const auto& name : manifest_.parts) {
            overall_ += folder_->size_of(name);
        }
        parts_total_ = manifest_.parts.size();
        // index_ is a member so that emit can report the current part. Parts are fetched in
        // manifest order, and the first failure ends the run.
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
        // overallBytesTotal comes from the manifest's totalBytes, not from the sum of the HEAD
        // lengths.
        DownloadProgress progress;
        progress.partIndex = index_;
        progress.partsTotal = parts_total_;
        progress.partName = part_name;
        progress.overallBytesDownloaded = overall_;
        progress.overallBytesTotal = manifest_.totalBytes;
        progress.phase = phase;
        sink_(progress);
    }

    // Reports the whole download at once: the index equals the part count and the bytes equal the
    // manifest total, for example part 5 of 5.
    void emit_whole(DownloadPhase phase) {
        index_ = parts_total_;
        overall_ = manifest_.totalBytes;
        emit(phase, std::string());
    }

    // Emits the cancelled phase and returns the fixed cancelled text. An empty part name means the
    // cancel hit the manifest request.
    Result<void> cancelled(const std::string& part_name) {
        emit(DownloadPhase::cancelled, part_name);
        return Error{cancelled_text};
    }

    static Result<void> invalid_name(const std::string& name) {
        return Error{"Ungültiger Dateiname im Manifest: " + name};
    }

    // Reads the manifest into memory up to max_manifest_bytes. An oversized, undecodable or
    // unparsable body all end in the same error text.
    Result<void> load_manifest() {
        const std::string unreadable = "Manifest ist kein gültiges JSON: error decoding response body";
        std::string body;
        auto on_head = [](const shell::HttpResponseHead& head) -> Result<void> {
            // Any status outside 2xx stops the request before the body is read.
            if (head.status < 200 || head.status > 299) {
                return Error{"Manifest konnte nicht geladen werden: " + shell::status_line(head.status)};
            }
            return {};
        };
        auto on_chunk = [&](std::string_view chunk) -> Result<void> {
            // The cap is checked before appending. With a cap of 1000, a 100-byte chunk arriving
            // on top of 950 bytes fails without growing the body.
            if (body.size() + chunk.size() > options_.max_manifest_bytes) {
                return Error{unreadable};
            }
            body.append(chunk);
            return {};
        };
        refused_redirect_prefix_ = "Manifest konnte nicht geladen werden: ";
        auto outcome =
            client_->send({shell::HttpMethod::get, manifest_url_, {identity_encoding()}}, on_head, on_chunk);
        if (!outcome) {
            // The rejected kind carries the text of the callbacks' own errors or of the redirect
            // check, passed through unchanged.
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

    // The length the server's HEAD answer gives the part, 0 when it gives none or gives it for an encoded
    // body; a failed HEAD is not an error. None when a cancel ended the wait.
    std::optional<std::uint64_t> head_request(const std::string& url) {
        std::uint64_t length = 0;
        auto on_head = [&](const shell::HttpResponseHead& head) -> Result<void> {
            // A length given for an encoded body is ignored, because it would not be the stored
            // size.
            if (is_identity_encoding(head.header("Content-Encoding"))) {
                length = head_length(head.status, head.header("Content-Length"));
            }
            return {};
        };
        auto outcome = client_->send({shell::HttpMethod::head, url, {identity_encoding()}}, on_head, nullptr);
        if (!outcome && outcome.error().kind == HttpError::Kind::aborted) {
            return std::nullopt;
        }
        // Any failure other than a cancel counts as an unknown length of 0, not as an error.
        return outcome ? length : 0;
    }

    // Asks for the bytes as stored: an encoded body would be written as received and never match the part.
    static shell::HttpHeader identity_encoding() { return {"Accept-Encoding", "identity"}; }

    static std::string unusable_answer(const std::string& name, const std::string& problem) {
        return "Download fehlgeschlagen: unbrauchbare Antwort des Servers für " + name + " (" + problem + ")";
    }

    // Removes the part file (a link itself, never what it points to) and takes its bytes off the count.
    Result<void> drop_part(const std::string& name, std::uint64_t& existing) {
        if (auto removed = folder_->remove(name); !removed) {
            return removed;
        }
        overall_ = overall_after_restart(overall_, existing);
        // Zeroes the caller's count through the reference, so it matches the now-empty part.
        existing = 0;
        return {};
    }

    Result<void> fetch_part(const std::string& name) {
        // Checked before any network work on the part, so a cancel between parts stops at the next
        // one.
        if (cancel_requested()) {
            return cancelled(name);
        }
        // The part URL is the manifest's baseUrl with the name appended, and no separator is
        // added.
        std::string url = manifest_.baseUrl + name;
        refused_redirect_prefix_ = "Download fehlgeschlagen für " + name + ": ";
        if (auto removed = folder_->remove_foreign(name); !removed) {
            return Error{"Download fehlgeschlagen für " + name + ": " + removed.error()};
        }
        std::uint64_t existing = folder_->size_of(name);

        // A cancel during HEAD stops the part, but a failed HEAD continues with length 0.
        auto length = head_request(url);
        if (!length) {
            return cancelled(name);
        }
        // A damaged part is dropped first, so the completeness check that follows sees 0 bytes on
        // disk.
        if (part_is_damaged(existing, *length)) {
            if (auto dropped = drop_part(name, existing); !dropped) {
                return dropped;
            }
        }
        if (part_is_complete(existing, *length)) {
            return {};
        }
        // A resumed part whose answer cannot continue it is fetched once more, whole.
        auto step = request_part(name, url, *length, existing);
        // Every fetch_whole result follows drop_part, so the second request starts with existing
        // at 0.
        if (step && *step == PartStep::fetch_whole) {
            step = request_part(name, url, *length, existing);
        }
        if (!step) {
            return Error{step.error()};
        }
        return {};
    }

    enum class PartStep { done, fetch_whole };

    // Sends one GET for the part, from `existing` on, and writes its body. Ends with fetch_whole when the
    // request asked for a Range and the answer cannot continue the part (the part file is then dropped).
    Result<PartStep> request_part(const std::string& name, const std::string& url, std::uint64_t length,
                                  std::uint64_t& existing) {
        // Every GET asks for identity encoding. A Range header is added only when range_for gives
        // one for the bytes already held.
        shell::HttpRequest request{shell::HttpMethod::get, url, {identity_encoding()}};
        std::optional<std::string> range = range_for(existing);
        if (range) {
            request.headers.push_back({"Range", *range});
        }
        std::optional<PartFile> file;
        bool cancel_seen = false;
        std::optional<bool> refused_complete; // set by a 416 to the Range
        std::optional<std::string> unusable;  // why the answer cannot be written
        std::optional<std::uint64_t> final_size;
        // Everything is decided before any byte is written: a 416 to a Range, a status outside
        // 2xx, an answer judge_part_answer refuses, or a failure to open or empty the file.
        auto on_head = [&](const shell::HttpResponseHead& head) -> Result<void> {
            // The 416 is returned as an error to stop the transfer. refused_complete records
            // whether the server's Content-Range shows that the part is already whole.
            if (range && head.status == 416) {
                refused_complete =
                    refused_range_means_complete(existing, length, head.header("Content-Range"));
                return Error{"416"};
            }
            if (head.status < 200 || head.status > 299) {
                return Error{"Download fehlgeschlagen (" + shell::status_line(head.status) + "): " + name};
            }
            PartAnswerPlan plan =
                judge_part_answer({head.status, range, existing, length, head.header("Content-Range"),
                                   head.header("Content-Length"), head.header("Content-Encoding")});
            if (!plan.problem.empty()) {
                unusable = plan.problem;
                return Error{plan.problem};
            }
            final_size = plan.final_size;
            auto opened = folder_->open_part(name);
            if (!opened) {
                return Error{opened.error()};
            }
            file.emplace(std::move(opened).value());
            // When the plan restarts the part, the file is emptied and its old bytes are taken off
            // the overall count before any new bytes arrive.
            if (plan.restarts) {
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
            // Refuses a chunk that would carry the part past its final size. It subtracts rather
            // than adds, so the sum cannot overflow: with a final size of 1000 and 990 bytes held,
            // a 20-byte chunk is refused.
            if (final_size && (existing > *final_size || chunk.size() > *final_size - existing)) {
                unusable = "mehr als " + std::to_string(*final_size) + " Bytes";
                return Error{*unusable};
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
        // Closes the part file before any drop below removes it.
        file.reset();
        if (outcome && final_size && existing != *final_size) {
            // The body ended where the server meant it to end, short of the part: not a break to resume from.
            unusable = "weniger als " + std::to_string(*final_size) + " Bytes";
        }
        if (outcome && !unusable) {
            return PartStep::done;
        }
        // The 416 case is checked before `unusable`, and both before the transport failure,
        // because each of them also makes send fail.
        if (refused_complete) {
            if (*refused_complete) {
                return PartStep::done;
            }
            if (auto dropped = drop_part(name, existing); !dropped) {
                return Error{dropped.error()};
            }
            return PartStep::fetch_whole;
        }
        if (unusable) {
            if (auto dropped = drop_part(name, existing); !dropped) {
                return Error{dropped.error()};
            }
            // An unusable answer to a Range request leads to one fetch from the start. An unusable
            // answer to a request without a Range is a final error.
            if (range) {
                return PartStep::fetch_whole;
            }
            return Error{unusable_answer(name, *unusable)};
        }
        const HttpError& failure = outcome.error();
        // A rejected send counts as a cancel only when on_chunk saw the flag, because errors from
        // the head callback are also reported as rejected.
        if (failure.kind == HttpError::Kind::aborted ||
            (failure.kind == HttpError::Kind::rejected && cancel_seen)) {
            return Error{cancelled(name).error()};
        }
        if (failure.kind == HttpError::Kind::request) {
            return Error{"Download fehlgeschlagen für " + name + ": " + failure.text};
        }
        return Error{failure.text};
    }

    // Removes the part files of the manifest, and the temporary folder when nothing else is left in it.
    Result<void> discard_parts() {
        for (const auto& name : manifest_.parts) {
            if (auto removed = folder_->remove(name); !removed) {
                return removed;
            }
        }
        std::error_code ignored;
        // The error_code form does not throw. Removing a folder that still holds other files fails
        // quietly and leaves the folder in place.
        std::filesystem::remove(temporary_folder_, ignored);
        return {};
    }

    Result<void> extract_and_finish() {
        // The extracting event reports every part as fetched.
        emit_whole(DownloadPhase::extracting);
        std::string archive_path = (temporary_folder_ / manifest_.archive).string();
        auto program = shell::sidecar_path("7za", options_.sidecar_dir);
        if (!program) {
            return Error{"7za Sidecar nicht gefunden: " + program.error()};
        }
        // A returned failure ends the run. Without one, the temporary folder is removed and the
        // done event follows.
        if (auto failure = extract_archive(*program, archive_path, install_path_)) {
            if (failure->kind == ExtractFailure::Kind::not_started) {
                return Error{failure->text};
            }
            std::string text = failure->text;
            // Adds a separator so that the next sentence does not run into the tool's text.
            if (!text.ends_with('\n') && !text.ends_with(' ')) {
                text += ' ';
            }
            // A not_started failure returns the tool's text alone. The other kind keeps the parts
            // for another extraction attempt, and any remaining kind discards every part.
            if (failure->kind == ExtractFailure::Kind::other) {
                return Error{text +
                             "Die heruntergeladenen Teile bleiben erhalten; der nächste Versuch entpackt "
                             "sie erneut."};
            }
            // The parts do not make a sound archive, and which one is wrong is unknown: all are fetched anew.
            if (auto discarded = discard_parts(); !discarded) {
                return Error{text + "Die heruntergeladenen Teile konnten nicht verworfen werden: " +
                             discarded.error()};
            }
            return Error{text +
                         "Die heruntergeladenen Teile wurden verworfen; der nächste Versuch lädt sie neu "
                         "herunter."};
        }
        std::error_code ignored;
        // Errors while removing the temporary folder do not fail a download that has already been
        // extracted.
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
    // Both are filled in run: the client once its options are built and the folder once it opens.
    std::optional<shell::HttpClient> client_;
    std::optional<PartFolder> folder_;
    // Leads the text of a refused redirect: names the manifest or the part being fetched.
    std::string refused_redirect_prefix_;
    Manifest manifest_;
    // These three feed every progress event. overall_ counts the bytes found on disk plus the
    // bytes received.
    std::uint64_t parts_total_ = 0;
    std::uint64_t overall_ = 0;
    std::uint64_t index_ = 0;
};

} // namespace

// Runs one task to completion on the calling thread, and the task lives only for this call.
shell::Result<void> download_client(const std::string& manifest_url, const std::string& install_path,
                                    const std::shared_ptr<std::atomic<bool>>& cancel_flag,
                                    const ProgressSink& emit_progress, const DownloadOptions& options) {
    DownloadTask task(manifest_url, install_path, cancel_flag, emit_progress, options);
    return task.run();
}

} // namespace quintara::downloader
