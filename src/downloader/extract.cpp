/*
 * Turns a run of the extractor sidecar into a yes-or-no outcome. extract_archive builds the
 * argument list with extractor_arguments, starts the program and collects only its standard error
 * lines until the event stream ends. On a non-zero or missing exit code it turns that output into
 * valid UTF-8 with utf8_lossy and sorts it with reports_damaged_archive into a damaged or an other
 * failure. scan_sequence is the UTF-8 checker behind utf8_lossy.
 */
#include "src/downloader/extract.h"

#include "shell/core/sidecar.h"

#include <optional>

namespace quintara::downloader {
namespace {

// The length of the longest prefix of a well-formed UTF-8 sequence at `at`, and whether it is complete.
struct SequenceScan {
    std::size_t length;
    bool complete;
};

// Checks the lead byte's range and, for three- and four-byte leads, a narrower range for the
// second byte that rules out overlong forms, surrogates and values above U+10FFFF. On a break it
// reports how many bytes were valid, so utf8_lossy replaces that whole prefix with a single
// U+FFFD: a three-byte lead, one good continuation byte and then the end of input give {2, false}.
SequenceScan scan_sequence(std::string_view bytes, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) {
        return {1, true};
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Stray continuation bytes, the overlong-only leads 0xC0 and 0xC1, and leads from 0xF5
        // upward each become one replacement of their own.
        return {1, false};
    }
    std::size_t valid = 1;
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) {
            return {valid, false};
        }
        unsigned char next = byte(at + i);
        unsigned char min = i == 1 ? low : 0x80;
        unsigned char max = i == 1 ? high : 0xBF;
        if (next < min || next > max) {
            return {valid, false};
        }
        ++valid;
    }
    return {length, true};
}

} // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        SequenceScan scan = scan_sequence(bytes, at);
        if (scan.complete) {
            text.append(bytes.substr(at, scan.length));
        } else {
            text.append("\xEF\xBF\xBD"); // one replacement character per broken sequence
        }
        // Every scan returns a length of at least 1, so the loop always advances and ends.
        at += scan.length;
    }
    return text;
}

std::vector<std::string> extractor_arguments(const std::string& archive_path,
                                             const std::string& install_path) {
    // An archive path such as "-a.7z" would otherwise be taken as a switch; "./-a.7z" names the
    // same file relative to the working folder.
    std::string archive = archive_path.starts_with('-') ? "./" + archive_path : archive_path;
    return {"x", archive, "-o" + install_path, "-y"};
}

bool reports_damaged_archive(std::string_view error_output) {
    std::string lower;
    lower.reserve(error_output.size());
    for (char c : error_output) {
        // Lowers only ASCII letters, so the phrase checks ignore case; every other byte passes
        // unchanged.
        lower.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    auto says = [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; };
    // Lack of space is checked first and wins even when a damage phrase also appears in the same
    // output.
    if (says("no space left") || says("not enough space") || says("disk full") || says("quota exceeded")) {
        return false; // the data may be sound: the user frees space and unpacks the same parts again
    }
    return says("crc failed") || says("data error") || says("headers error") ||
           says("cannot open the file as") || says("can not open the file as") || says("is not archive") ||
           says("unexpected end");
}

std::optional<ExtractFailure> extract_archive(const std::filesystem::path& program,
                                              const std::string& archive_path,
                                              const std::string& install_path) {
    auto child = shell::spawn_sidecar(program, extractor_arguments(archive_path, install_path));
    if (!child) {
        return ExtractFailure{ExtractFailure::Kind::not_started,
                              "Entpacken fehlgeschlagen: " + child.error()};
    }
    std::string error_output;
    std::optional<int> exit_code;
    // Reads events until next_event returns none; the exit code comes only from a terminated
    // event.
    while (auto event = (*child)->next_event()) {
        switch (event->kind) {
        case shell::SidecarEvent::Kind::stdout_line:
            break; // only the error output explains a failure
        case shell::SidecarEvent::Kind::stderr_line:
            error_output += event->text;
            error_output += '\n';
            break;
        case shell::SidecarEvent::Kind::error:
            break; // a reader's trouble does not decide the outcome
        case shell::SidecarEvent::Kind::terminated:
            exit_code = event->exit_code;
            break;
        }
    }
    // An exit code that never arrived also compares unequal to 0, so an extractor that did not
    // report its end counts as a failure of kind other.
    if (exit_code != 0) {
        std::string text = utf8_lossy(error_output);
        auto kind =
            reports_damaged_archive(text) ? ExtractFailure::Kind::damaged : ExtractFailure::Kind::other;
        return ExtractFailure{kind, "Entpacken fehlgeschlagen: " + text};
    }
    return std::nullopt;
}

} // namespace quintara::downloader
