#include "src/realmcheck.h"

#include "build_config.h"
#include "shell/core/os_error.h"
#include "shell/core/replace_file.h"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quintara::realmcheck {

const RealmProfile kRealmlistProfile{
    "realmlist", build::kRealmMop, {build::kRealmLogonOld, build::kRealmMop}};
const RealmProfile kPortalProfile{
    "portal", build::kRealmLegion, {build::kRealmLegion, build::kRealmLegionOld}};

namespace {

constexpr std::string_view kInvalidClientPath = "Ungültiger Client-Pfad";
constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// ---- UTF-8 ----

struct Decoded {
    char32_t code_point;
    std::size_t length; // 0 when the bytes at the position are not a valid UTF-8 sequence
};

// Strict decoding: no overlong forms, no surrogates, nothing above U+10FFFF.
Decoded decode_at(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length;
    char32_t cp;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0; // overlong below U+0800
        } else if (lead == 0xED) {
            high = 0x9F; // surrogates U+D800..U+DFFF
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90; // overlong below U+10000
        } else if (lead == 0xF4) {
            high = 0x8F; // above U+10FFFF
        }
    } else {
        return {0, 0};
    }
    if (left < length) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (next < lo || next > hi) {
            return {0, 0};
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    return {cp, length};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        if (d.length == 0) {
            return false;
        }
        pos += d.length;
    }
    return true;
}

// The code point that ends right before `end`, for walking backwards over valid UTF-8.
Decoded decode_before(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    const Decoded d = decode_at(text, start);
    if (d.length != end - start) {
        return {0, 0};
    }
    return d;
}

void append_utf8(std::string& out, char32_t cp) {
    char buffer[6];
    const gint length = g_unichar_to_utf8(static_cast<gunichar>(cp), buffer);
    out.append(buffer, static_cast<std::size_t>(length));
}

// The White_Space property of Unicode.
bool is_white_space(char32_t cp) {
    switch (cp) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

// Letters with case (an approximation of the Cased property from the general categories).
bool is_cased(char32_t cp) {
    const gunichar c = static_cast<gunichar>(cp);
    return g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c);
}

// Case_Ignorable: marks, format characters, modifiers and the word-internal punctuation.
bool is_case_ignorable(char32_t cp) {
    switch (cp) {
    case 0x0027: // apostrophe
    case 0x002E: // full stop
    case 0x003A: // colon
    case 0x005E: // circumflex
    case 0x0060: // grave accent
    case 0x00B7: // middle dot
    case 0x0387:
    case 0x055F:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
        return true;
    default:
        break;
    }
    switch (g_unichar_type(static_cast<gunichar>(cp))) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL:
        return true;
    default:
        return false;
    }
}

// Final sigma: a capital sigma preceded by a cased letter and not followed by one (case-ignorable characters
// between them do not count) lower-cases to the final form.
bool is_final_sigma(std::string_view text, std::size_t pos, std::size_t length) {
    bool cased_before = false;
    for (std::size_t end = pos; end > 0;) {
        const Decoded d = decode_before(text, end);
        if (d.length == 0) {
            break;
        }
        end -= d.length;
        if (!is_case_ignorable(d.code_point)) {
            cased_before = is_cased(d.code_point);
            break;
        }
    }
    if (!cased_before) {
        return false;
    }
    for (std::size_t next = pos + length; next < text.size();) {
        const Decoded d = decode_at(text, next);
        if (d.length == 0) {
            break;
        }
        next += d.length;
        if (!is_case_ignorable(d.code_point)) {
            return !is_cased(d.code_point);
        }
    }
    return true;
}

// ---- files ----

class UniqueFd {
  public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// The metadata query: succeeds only when the path can be examined.
bool can_examine(const std::filesystem::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The whole file as UTF-8 text. A path that is no regular file is refused at once as one that cannot be read
// (a folder with its own error), before it is opened: a FIFO would block the read until a writer came, and
// opening a device can act on it.
shell::Result<std::string> read_text_file(const std::filesystem::path& path) {
    const auto refusal = [](const struct stat& info) -> std::optional<shell::Error> {
        if (S_ISREG(info.st_mode)) {
            return std::nullopt;
        }
        return shell::Error{shell::os_error_text(S_ISDIR(info.st_mode) ? EISDIR : EACCES)};
    };
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        if (auto refused = refusal(info)) {
            return *refused;
        }
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        return shell::Error{shell::last_os_error_text()};
    }
    // The path may have changed since it was examined.
    if (::fstat(fd.get(), &info) != 0) {
        return shell::Error{shell::last_os_error_text()};
    }
    if (auto refused = refusal(info)) {
        return *refused;
    }
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return shell::Error{shell::last_os_error_text()};
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    if (!is_valid_utf8(content)) {
        return shell::Error{std::string(kInvalidUtf8)};
    }
    return content;
}

// Gives the file `content` as its whole content, created when missing (readable and writable by all, less
// the umask). The file is replaced in one step, so a failed write leaves its old bytes. A file that can be
// written in a folder that cannot (the user's own file in a read-only WTF folder), and one that a new file
// would take the owner or the hard links from (an open file of another user, a file linked elsewhere), is
// written in place instead, room for its new length reserved first, so that a full disk still leaves it as
// it was.
shell::Result<void> write_file(const std::filesystem::path& path, std::string_view content) {
    if (const auto failed =
            shell::replace_file(path, content, 0666, shell::WhenFolderRefuses::write_in_place)) {
        return shell::Error{shell::os_error_text(failed->code)};
    }
    return {};
}

bool names_directory(const std::filesystem::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir with every missing parent; an existing directory is success.
shell::Result<void> create_dir_all(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    if (::mkdir(path.c_str(), 0777) == 0) {
        return {};
    }
    int error = errno;
    if (error == ENOENT) {
        const std::filesystem::path parent = path.parent_path();
        if (parent != path) {
            if (auto created = create_dir_all(parent); !created) {
                return created;
            }
            if (::mkdir(path.c_str(), 0777) == 0) {
                return {};
            }
            error = errno;
        }
    }
    if (names_directory(path)) {
        return {};
    }
    return shell::Error{shell::os_error_text(error)};
}

} // namespace

const RealmProfile& profile_for(std::string_view realm_type) {
    return realm_type == "legion" ? kPortalProfile : kRealmlistProfile;
}

std::optional<std::filesystem::path> config_wtf_path(std::string_view client_path) {
    std::string_view text = client_path;
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt; // empty, or a root alone
    }
    std::filesystem::path parent;
    if (const std::size_t slash = text.rfind('/'); slash != std::string_view::npos) {
        std::string_view rest = text.substr(0, slash);
        while (!rest.empty() && rest.back() == '/') {
            rest.remove_suffix(1);
        }
        parent = rest.empty() ? std::filesystem::path("/") : std::filesystem::path(rest);
    }
    return parent / "WTF" / "Config.wtf";
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        if (feed == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        std::string_view line = text.substr(0, feed);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text.remove_prefix(feed + 1);
    }
    return lines;
}

std::string_view strip(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decode_at(text, begin);
        if (d.length == 0 || !is_white_space(d.code_point)) {
            break;
        }
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const Decoded d = decode_before(text, end);
        if (d.length == 0 || !is_white_space(d.code_point)) {
            break;
        }
        end -= d.length;
    }
    return text.substr(begin, end - begin);
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        if (d.length == 0) {
            out.push_back(text[pos]);
            ++pos;
            continue;
        }
        const char32_t cp = d.code_point;
        if (cp < 0x80) {
            out.push_back(cp >= 'A' && cp <= 'Z' ? static_cast<char>(cp - 'A' + 'a') : static_cast<char>(cp));
        } else if (cp == 0x0130) {
            out.append("i\xCC\x87"); // LATIN CAPITAL LETTER I WITH DOT ABOVE: i + COMBINING DOT ABOVE
        } else if (cp == 0x03A3) {
            append_utf8(out, is_final_sigma(text, pos, d.length) ? 0x03C2 : 0x03C3);
        } else {
            append_utf8(out, g_unichar_tolower(static_cast<gunichar>(cp)));
        }
        pos += d.length;
    }
    return out;
}

std::string realm_prefix(const RealmProfile& profile) {
    return to_lower("set " + std::string(profile.setting_key) + " \"");
}

std::string realm_line(const RealmProfile& profile) {
    return "SET " + std::string(profile.setting_key) + " \"" + std::string(profile.expected_host) + "\"";
}

bool is_realm_line(std::string_view line, std::string_view prefix) {
    return to_lower(strip(line)).starts_with(prefix);
}

std::optional<std::string_view> quoted_value(std::string_view stripped_line) {
    const std::size_t open = stripped_line.find('"');
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t close = stripped_line.find('"', open + 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return stripped_line.substr(open + 1, close - open - 1);
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

std::string rewrite_realm_lines(std::string_view line, std::string_view prefix, std::string_view new_line,
                                bool& replaced) {
    if (is_realm_line(line, prefix)) {
        replaced = true;
        return std::string(new_line);
    }
    return std::string(line);
}

nlohmann::ordered_json to_json(const RealmCheck& check) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["found"] = check.found;
    json["value"] = check.value ? nlohmann::ordered_json(*check.value) : nlohmann::ordered_json(nullptr);
    json["is_correct"] = check.is_correct;
    json["expected"] = check.expected;
    return json;
}

std::string to_json_text(const RealmCheck& check) {
    return to_json(check).dump();
}

shell::Result<RealmCheck> check_realmlist(std::string_view client_path, std::string_view realm_type) {
    const RealmProfile& profile = profile_for(realm_type);
    const auto config = config_wtf_path(client_path);
    if (!config) {
        return shell::Error{std::string(kInvalidClientPath)};
    }
    RealmCheck check;
    check.expected = std::string(profile.expected_host);
    if (!can_examine(*config)) {
        return check;
    }
    auto content = read_text_file(*config);
    if (!content) {
        return shell::Error{content.error()};
    }
    const std::string prefix = realm_prefix(profile);
    for (const std::string_view line : split_lines(*content)) {
        const std::string_view stripped = strip(line);
        if (!to_lower(stripped).starts_with(prefix)) {
            continue;
        }
        if (const auto value = quoted_value(stripped)) {
            check.value = std::string(*value);
            break;
        }
    }
    check.found = check.value.has_value();
    check.is_correct = check.found && (equals_ignore_ascii_case(*check.value, profile.accepted_hosts[0]) ||
                                       equals_ignore_ascii_case(*check.value, profile.accepted_hosts[1]));
    return check;
}

shell::Result<void> fix_realmlist(std::string_view client_path, std::string_view realm_type) {
    const RealmProfile& profile = profile_for(realm_type);
    const auto config = config_wtf_path(client_path);
    if (!config) {
        return shell::Error{std::string(kInvalidClientPath)};
    }
    if (auto created = create_dir_all(config->parent_path()); !created) {
        return created;
    }
    // What an earlier fix left when it was ended while writing.
    shell::remove_stale_temp_files(*config);
    const std::string new_line = realm_line(profile);
    const std::string prefix = realm_prefix(profile);

    std::string old_content;
    if (can_examine(*config)) {
        auto content = read_text_file(*config);
        if (!content) {
            return shell::Error{content.error()};
        }
        old_content = std::move(*content);
    }

    bool replaced = false;
    std::vector<std::string> lines;
    for (const std::string_view line : split_lines(old_content)) {
        lines.push_back(rewrite_realm_lines(line, prefix, new_line, replaced));
    }
    if (!replaced) {
        lines.push_back(new_line);
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text.push_back('\n');
        }
        text += lines[i];
    }
    return write_file(*config, text);
}

} // namespace quintara::realmcheck
