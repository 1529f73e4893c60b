// The payload of the "download-progress" event and the phases a download reports.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quintara::downloader {

enum class DownloadPhase { downloading, extracting, done, cancelled };

// "downloading", "extracting", "done" or "cancelled". Any thread.
std::string_view to_string(DownloadPhase phase);

struct DownloadProgress {
    std::uint64_t partIndex = 0;              // the current part, from 0; partsTotal once every part is there
    std::uint64_t partsTotal = 0;             // number of entries in the manifest's parts
    std::string partName;                     // the current part; empty in "extracting" and "done"
    std::uint64_t overallBytesDownloaded = 0; // bytes present over all part files
    std::uint64_t overallBytesTotal = 0;      // the manifest's totalBytes
    DownloadPhase phase = DownloadPhase::downloading;

    bool operator==(const DownloadProgress&) const = default;
};

// The event's wire form: exactly the six keys in the order above. Any thread.
nlohmann::ordered_json to_json(const DownloadProgress& progress);

// The wire form as compact text (no whitespace between tokens). Any thread.
std::string to_wire(const DownloadProgress& progress);

// Receives every event of a download, in order, on the thread that runs the download.
using ProgressSink = std::function<void(const DownloadProgress&)>;

} // namespace quintara::downloader
