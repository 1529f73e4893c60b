/*
 * Checks and extracts the arguments of a plugin invocation. Every accessor goes through object,
 * which turns a null payload into a shared empty object and refuses bytes or non-object JSON.
 * optional then looks up one key, treating an explicit null like an absent key, and required,
 * string and unsigned_integer build on it in turn. Each failure is an Error whose text names the
 * command and, through invalid, the key. Returned pointers point into the invocation's payload or
 * into the static empty object, so they stay valid only while the invocation lives.
 */
#include "shell/plugins/plugin_args.h"

namespace shell::args {

namespace {

// A function-local static, so that object can return a pointer that outlives the call when the
// page sent no arguments.
const Json& empty_object() {
    static const Json empty = Json::object();
    return empty;
}

} // namespace

Error invalid(const Invocation& invocation, std::string_view key, const std::string& reason) {
    return Error{"invalid args `" + std::string(key) + "` for command `" + invocation.command +
                 "`: " + reason};
}

Result<const Json*> object(const Invocation& invocation) {
    if (std::holds_alternative<std::vector<std::uint8_t>>(invocation.payload))
        return Error{"invalid args for command `" + invocation.command +
                     "`: expected a JSON object, got bytes"};
    const Json& payload = std::get<Json>(invocation.payload);
    if (payload.is_null())
        return &empty_object();
    if (!payload.is_object())
        return Error{"invalid args for command `" + invocation.command +
                     "`: invalid type: " + describe_unexpected(payload) + ", expected a map"};
    return &payload;
}

Result<const Json*> optional(const Invocation& invocation, std::string_view key) {
    auto payload = object(invocation);
    if (!payload)
        return Error{payload.error()};
    auto found = payload.value()->find(key);
    // A present null counts as absent: {"key": null} gives the same null pointer as {}, and so
    // required refuses it.
    if (found == payload.value()->end() || found->is_null())
        return static_cast<const Json*>(nullptr);
    return &*found;
}

Result<const Json*> required(const Invocation& invocation, std::string_view key) {
    auto value = optional(invocation, key);
    if (!value)
        return value;
    if (!value.value())
        return invalid(invocation, key,
                       "command " + invocation.command + " missing required key " + std::string(key));
    return value;
}

Result<std::string> string(const Invocation& invocation, std::string_view key) {
    auto value = required(invocation, key);
    if (!value)
        return Error{value.error()};
    if (!value.value()->is_string())
        return invalid(invocation, key,
                       "invalid type: " + describe_unexpected(*value.value()) + ", expected a string");
    return value.value()->get<std::string>();
}

Result<std::uint64_t> unsigned_integer(const Invocation& invocation, std::string_view key) {
    auto value = required(invocation, key);
    if (!value)
        return Error{value.error()};
    const Json& number = *value.value();
    if (number.is_number_unsigned())
        return number.get<std::uint64_t>();
    // A non-negative value held as a signed integer is accepted too; -1 is refused as an invalid
    // value, while 1.5 or "1" fall through to the invalid type message.
    if (number.is_number_integer() && number.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(number.get<std::int64_t>());
    if (number.is_number_integer())
        return invalid(invocation, key,
                       "invalid value: " + describe_unexpected(number) + ", expected an unsigned integer");
    return invalid(invocation, key,
                   "invalid type: " + describe_unexpected(number) + ", expected an unsigned integer");
}

Result<std::optional<std::string>> optional_string(const Invocation& invocation, std::string_view key) {
    auto value = optional(invocation, key);
    if (!value)
        return Error{value.error()};
    // Absent or null gives an empty optional here rather than the missing-key error that string
    // reports.
    if (!value.value())
        return std::optional<std::string>();
    if (!value.value()->is_string())
        return invalid(invocation, key,
                       "invalid type: " + describe_unexpected(*value.value()) + ", expected a string");
    return std::optional<std::string>(value.value()->get<std::string>());
}

Result<std::optional<bool>> optional_bool(const Invocation& invocation, std::string_view key) {
    auto value = optional(invocation, key);
    if (!value)
        return Error{value.error()};
    if (!value.value())
        return std::optional<bool>();
    if (!value.value()->is_boolean())
        return invalid(invocation, key,
                       "invalid type: " + describe_unexpected(*value.value()) + ", expected a boolean");
    return std::optional<bool>(value.value()->get<bool>());
}

} // namespace shell::args
