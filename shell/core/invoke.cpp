/*
 * Answers page calls once and reads their string arguments. Copies of a Responder share one State,
 * so the first copy to answer wins and later answers from any copy are dropped. read_string_arg
 * checks a call's payload step by step. On a wrong type it names the value it found through
 * describe_unexpected, which formats floats with format_float.
 */
#include "shell/core/invoke.h"

#include <atomic>
#include <cstdio>

namespace shell {

bool Responder::answered() const {
    return state_ && state_->answered.load();
}

void Responder::answer(bool ok, Json value) const {
    // exchange sets the flag and returns its old value in one step, so of two threads answering at
    // once only one reaches the sink. answered() is already true while the sink runs, and a
    // default-constructed responder drops every answer.
    if (!state_ || state_->answered.exchange(true))
        return;
    if (state_->sink)
        state_->sink(ok, std::move(value));
}

namespace {

std::string format_float(double number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", number);
    std::string text = buffer;
    // Shortest form that reads back the same value.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, number);
        if (std::strtod(buffer, nullptr) == number) {
            text = buffer;
            break;
        }
    }
    // Keeps a float from reading as an integer: 5.0 prints as "5" at precision 1 and becomes
    // "5.0", while "inf" and "nan" contain n and are left alone.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::string describe_unexpected(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    // Both integer kinds print the same way, for example integer `5`.
    case Json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
        return "floating point `" + format_float(value.get<double>()) + "`";
    case Json::value_t::string:
        return "string " + Json(value.get<std::string>()).dump();
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

Result<std::string> read_string_arg(const Invocation& invocation, std::string_view key, bool borrowed) {
    const std::string& command = invocation.command;
    auto reject = [&](const std::string& reason) {
        return Error{"invalid args `" + std::string(key) + "` for command `" + command + "`: " + reason};
    };
    if (std::holds_alternative<std::vector<std::uint8_t>>(invocation.payload))
        return reject("command " + command + " expected a value for key " + std::string(key) +
                      " but the IPC call used a bytes payload");
    const Json& payload = std::get<Json>(invocation.payload);
    // A payload that is not an object gets the same text as an absent key.
    if (!payload.is_object())
        return reject("command " + command + " missing required key " + std::string(key));
    auto found = payload.find(key);
    if (found == payload.end())
        return reject("command " + command + " missing required key " + std::string(key));
    // Example: command open with {"path": 3} and key path gives "invalid args `path` for command
    // `open`: invalid type: integer `3`, expected a string".
    if (!found->is_string())
        return reject("invalid type: " + describe_unexpected(*found) + ", expected " +
                      (borrowed ? "a borrowed string" : "a string"));
    return found->get<std::string>();
}

} // namespace shell
