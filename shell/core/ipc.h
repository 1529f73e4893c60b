// The IPC envelope between the page's internal script and native code, parsed strictly in one place.
//
// Page to native, one JSON text per message:
//   {"id": <positive integer>, "cmd": "<name>", "token": "<page token>", "payload": <JSON value>}
//   {"id": ..., "cmd": ..., "token": ..., "bytes": "<base64>"}        (raw-bytes payload)
// Native to page, one script evaluation carrying a batch, in order:
//   window.__QH_INTERNALS__.__deliver([["answer", id, ok, value], ["callback", callbackId, payload], ...])
#pragma once

#include "shell/core/invoke.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell {

inline constexpr std::size_t kMaxIpcMessageBytes = 64 * 1024 * 1024;

struct Envelope {
    std::uint64_t id = 0;
    std::string command;
    Payload payload;
};

// A message that cannot be run: answered with `message` when it carries the page token and its id could be
// read, else dropped.
struct EnvelopeError {
    std::optional<std::uint64_t> id;
    std::string message;
};

// Reads one message: a JSON object (see shell/core/json.h for what counts as one) with the page token the
// shell gave its script (`page_token`), a positive id, a command name and a value or bytes payload. The token
// is checked before anything else: a message without it is dropped, whatever else is wrong with it. Any
// thread.
std::variant<Envelope, EnvelopeError> parse_envelope(std::string_view text, std::string_view page_token);

// Whether a message's token is the page token the shell gave its script, compared in constant time. Any
// thread.
bool is_page_token(std::string_view sent, std::string_view expected);

// One queued item of a delivery batch.
struct Delivery {
    enum class Kind { Answer, Callback } kind;
    std::uint64_t id;
    bool ok = true;
    Json value;
};

// The script that hands a batch of deliveries to the page.
std::string delivery_script(const std::vector<Delivery>& batch);

} // namespace shell
