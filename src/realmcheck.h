// The realm line of a game client's Config.wtf: which host it names, whether that host counts as correct,
// and rewriting it to the expected host.
//
// The line rules (split, strip, lower, prefix, value) are small pure functions; check_realmlist and
// fix_realmlist compose them with the file operations. Nothing here keeps state between calls.
#pragma once

#include "shell/core/result.h"

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quintara::realmcheck {

// The settings of one realm type.
struct RealmProfile {
    std::string_view setting_key;                   // the key of the configuration line
    std::string_view expected_host;                 // what the fix writes and the check reports as `expected`
    std::array<std::string_view, 2> accepted_hosts; // a line naming either counts as correct
};

// "realmlist" profile (every realm type but "legion").
extern const RealmProfile kRealmlistProfile;
// "portal" profile (realm type "legion").
extern const RealmProfile kPortalProfile;

// "legion", compared exactly (case-sensitive, untrimmed), selects the portal profile; anything else the
// realmlist profile. Any thread.
const RealmProfile& profile_for(std::string_view realm_type);

// The parent of clientPath joined with WTF/Config.wtf, worked out from the text alone: the last component is
// dropped (trailing separators ignored). A bare file name gives the relative WTF/Config.wtf; an empty path or
// a root alone has no parent and gives none. Any thread.
std::optional<std::filesystem::path> config_wtf_path(std::string_view client_path);

// The lines of a text: split after every line feed, each piece losing its line feed and a carriage return
// right before it. A last piece without a line feed is a line when not empty. Any thread.
std::vector<std::string_view> split_lines(std::string_view text);

// `text` without leading and trailing characters of the Unicode White_Space property. Expects valid UTF-8.
// Any thread.
std::string_view strip(std::string_view text);

// The Unicode (untailored, locale-independent) lower-case mapping of UTF-8 text, including the full mapping
// of U+0130 and the final-sigma rule. Bytes that are not valid UTF-8 are copied through. Any thread.
std::string to_lower(std::string_view text);

// Lower-case "set <key> \"", the start of a realm line after strip + to_lower. Any thread.
std::string realm_prefix(const RealmProfile& profile);

// "SET <key> \"<expected host>\"", the realm line the fix writes. Any thread.
std::string realm_line(const RealmProfile& profile);

// Whether `line` is a realm line for `prefix` (strip, then lower-case, then starts with the prefix). Any
// thread.
bool is_realm_line(std::string_view line, std::string_view prefix);

// The text between the first double quote of `stripped_line` and the next one, or none without both quotes.
// Any thread.
std::optional<std::string_view> quoted_value(std::string_view stripped_line);

// Equal ignoring the case of the ASCII letters only; every other byte must match. Any thread.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// The line mapper of the fix: `new_line` (and `replaced` set to true) for a realm line, else a copy of
// `line`. Any thread.
std::string rewrite_realm_lines(std::string_view line, std::string_view prefix, std::string_view new_line,
                                bool& replaced);

// The answer of check_realmlist.
struct RealmCheck {
    bool found = false;
    std::optional<std::string> value;
    bool is_correct = false;
    std::string expected;

    bool operator==(const RealmCheck&) const = default;
};

// {"found":..,"value":..|null,"is_correct":..,"expected":..} with the keys in exactly this order. Any thread.
nlohmann::ordered_json to_json(const RealmCheck& check);
// The compact text of to_json(check). Any thread.
std::string to_json_text(const RealmCheck& check);

// Reports the first realm line's value in the client's Config.wtf. A missing or unexaminable file is not an
// error (found false). Fails with "Ungültiger Client-Pfad", the OS error text of the read (a Config.wtf that
// is no regular file, such as a FIFO, is refused at once with that of EACCES), or "stream did not contain
// valid UTF-8". Main thread (safe on any thread; touches only the one file).
shell::Result<RealmCheck> check_realmlist(std::string_view client_path, std::string_view realm_type);

// Rewrites the client's Config.wtf so that every realm line names the expected host (adding one when there is
// none), creating the WTF directory and the file as needed; the file is rewritten with LF endings and no
// final line ending. Fails with "Ungültiger Client-Pfad", an OS error text or "stream did not contain valid
// UTF-8"; on a read failure the file is left unchanged. Temporary files that an earlier fix left when it was
// ended are removed first. Main thread (safe on any thread; touches only the one file and those).
shell::Result<void> fix_realmlist(std::string_view client_path, std::string_view realm_type);

} // namespace quintara::realmcheck
