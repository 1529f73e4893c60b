/*
 * Turns a DownloadProgress into the ordered JSON object and the compact text sent as the progress
 * event: to_json builds the object, to_wire serializes it, and both rely on to_string for the
 * phase.
 */
#include "src/downloader/progress.h"

namespace quintara::downloader {

std::string_view to_string(DownloadPhase phase) {
    switch (phase) {
    case DownloadPhase::downloading:
        return "downloading";
    case DownloadPhase::extracting:
        return "extracting";
    case DownloadPhase::done:
        return "done";
    case DownloadPhase::cancelled:
        return "cancelled";
    }
    // Reached only for a value outside the four enumerators, such as one made by a cast; it then
    // reads as downloading.
    return "downloading";
}

nlohmann::ordered_json to_json(const DownloadProgress& progress) {
    // ordered_json keeps insertion order, so the keys come out exactly in the order assigned
    // below.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["partIndex"] = progress.partIndex;
    json["partsTotal"] = progress.partsTotal;
    json["partName"] = progress.partName;
    json["overallBytesDownloaded"] = progress.overallBytesDownloaded;
    json["overallBytesTotal"] = progress.overallBytesTotal;
    json["phase"] = std::string(to_string(progress.phase));
    return json;
}

// Indent -1 gives the compact form; the replace handler writes U+FFFD for invalid UTF-8 instead of
// throwing, and false leaves non-ASCII text unescaped.
std::string to_wire(const DownloadProgress& progress) {
    // Part names come from a reader that admits only valid UTF-8; replacing keeps this total all the same.
    return to_json(progress).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace quintara::downloader
