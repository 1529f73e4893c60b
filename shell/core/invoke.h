// One call from the page into native code: its name, its payload and the one-shot means to answer it.
#pragma once

#include "shell/core/json.h"
#include "shell/core/result.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell {

class AppHandle;

// The payload of a call: a JSON value (usually the argument object) or raw bytes.
using Payload = std::variant<Json, std::vector<std::uint8_t>>;

// Answers a call exactly once. The answer sink may be called from any thread; it hands the answer to the
// main loop itself. A responder dropped without answering leaves the call to whoever owns the invocation.
class Responder {
  public:
    using Sink = std::function<void(bool ok, Json value)>;

    Responder() = default;
    explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void resolve(Json value) const { answer(true, std::move(value)); }
    void reject_value(Json value) const { answer(false, std::move(value)); }
    void reject(const std::string& message) const { answer(false, Json(message)); }
    // Resolve with a result's value, or reject with its error text.
    void respond(const Result<Json>& result) const {
        result.ok() ? resolve(result.value()) : reject(result.error());
    }
    bool answered() const;

  private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        Sink sink;
        std::atomic<bool> answered{false};
    };
    void answer(bool ok, Json value) const;

    std::shared_ptr<State> state_;
};

struct Invocation {
    std::string command;
    Payload payload;
    Responder responder;
    AppHandle* app = nullptr; // the running application; never null for calls that come from a page
    std::string window_label; // the window whose page made the call
};

// Reads one string argument by key: the rejection text names the key, the command and the reason.
// `borrowed` selects the reason text of arguments taken as borrowed strings ("a borrowed string").
// Any thread.
Result<std::string> read_string_arg(const Invocation& invocation, std::string_view key,
                                    bool borrowed = false);

// serde-style description of a JSON value for "invalid type: {}, expected {}": integer `5`, string "x", ...
std::string describe_unexpected(const Json& value);

} // namespace shell
