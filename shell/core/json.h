#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace shell {
// Key order is part of several wire forms (RealmCheck, DownloadProgress), so every JSON value the shell
// carries keeps its keys in insertion order.
using Json = nlohmann::ordered_json;
using OrderedJson = nlohmann::ordered_json;

// How deeply objects and arrays may nest in a document that comes from outside (a page message, a store
// file, a release manifest). Copying, comparing and writing a value recurse once per level, so a document
// nested a hundred thousand levels deep would exhaust the stack there, and a pretty-printed one grows with
// the square of its depth.
inline constexpr int kMaxJsonDepth = 128;

// Reads one strict JSON document from outside: nothing but whitespace around it, no comments, no NUL byte
// (the JSON parser takes one as the end of the text and would ignore what follows), numbers within the
// range of a double, and at most kMaxJsonDepth levels of objects and arrays. Nothing when it is not one.
// Any thread.
std::optional<Json> parse_json(std::string_view text);

} // namespace shell
