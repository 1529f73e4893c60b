// Reading the argument object of a plugin command. The rejection texts name the key and the command, in the
// same form as the shell's own argument errors.
#pragma once

#include "shell/core/invoke.h"
#include "shell/core/json.h"
#include "shell/core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell::args {

// The argument object of a call (an empty object when the page sent none); an error for bytes or non-objects.
// Any thread.
Result<const Json*> object(const Invocation& invocation);

// The value under `key`, or null when it is absent (or null). Any thread.
Result<const Json*> optional(const Invocation& invocation, std::string_view key);

// A required value of the given kind. Any thread.
Result<const Json*> required(const Invocation& invocation, std::string_view key);
Result<std::string> string(const Invocation& invocation, std::string_view key);
Result<std::uint64_t> unsigned_integer(const Invocation& invocation, std::string_view key);

// An optional text or boolean; nothing when absent or null. Any thread.
Result<std::optional<std::string>> optional_string(const Invocation& invocation, std::string_view key);
Result<std::optional<bool>> optional_bool(const Invocation& invocation, std::string_view key);

// "invalid args `key` for command `command`: reason". Any thread.
Error invalid(const Invocation& invocation, std::string_view key, const std::string& reason);

} // namespace shell::args
