#pragma once

#include <nlohmann/json.hpp>

namespace shell {
// Key order is part of several wire forms (RealmCheck, DownloadProgress), so every JSON value the shell
// carries keeps its keys in insertion order.
using Json = nlohmann::ordered_json;
using OrderedJson = nlohmann::ordered_json;
} // namespace shell
