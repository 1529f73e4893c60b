// The IPC envelope of a page message, the page token check and the argument reading behind every command,
// on arbitrary message text. An accepted envelope has an id and a command name; its token passes only when
// it is the page's token; its value payload survives the trip back to the page (the answer script
// serialises it) and reads back the same; argument reading answers every key with the value or one
// rejection text.
#include "shell/core/invoke.h"
#include "shell/core/ipc.h"
#include "support.h"

namespace {

using shell::Json;

void read_arguments(const shell::Invocation& invocation) {
    const Json* payload = std::get_if<Json>(&invocation.payload);
    for (std::string_view key : {"clientPath", "realmType", "key", "path", "url"}) {
        auto value = shell::read_string_arg(invocation, key);
        auto borrowed = shell::read_string_arg(invocation, key, true);
        const bool is_text = payload && payload->is_object() && payload->contains(key) &&
                             payload->at(std::string(key)).is_string();
        QH_FUZZ_REQUIRE(value.ok() == is_text, "a string argument reads exactly when it is a string");
        QH_FUZZ_REQUIRE(borrowed.ok() == is_text, "a borrowed string reads like a string");
        if (value.ok())
            QH_FUZZ_REQUIRE(*value == payload->at(std::string(key)).get<std::string>(), "the text as sent");
        else
            QH_FUZZ_REQUIRE(!value.error().empty(), "a rejection has a text");
    }
    if (payload && payload->is_object())
        for (const auto& [key, value] : payload->items())
            QH_FUZZ_REQUIRE(!shell::describe_unexpected(value).empty(), "every value has a description");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = shell::parse_envelope(qh_fuzz::as_text(data, size));
    if (auto* error = std::get_if<shell::EnvelopeError>(&parsed)) {
        QH_FUZZ_REQUIRE(!error->message.empty(), "a refused message has a reason");
        QH_FUZZ_REQUIRE(!error->id || *error->id > 0, "a rejection answers a real id");
        // The rejection goes back to the page like any answer.
        if (error->id)
            (void)shell::delivery_script(
                {{shell::Delivery::Kind::Answer, *error->id, false, Json(error->message)}});
        return 0;
    }
    shell::Envelope& envelope = std::get<shell::Envelope>(parsed);
    QH_FUZZ_REQUIRE(envelope.id > 0, "an envelope has a positive id");
    QH_FUZZ_REQUIRE(!envelope.command.empty(), "an envelope names a command");
    // The shell's tokens are 48 hex digits; a sent token of any length is compared with one.
    static const std::string page_token = "0123456789abcdef0123456789abcdef0123456789abcdef";
    QH_FUZZ_REQUIRE(shell::is_page_token(envelope.token, page_token) == (envelope.token == page_token),
                    "only the page's own token passes");

    shell::Invocation invocation;
    invocation.command = envelope.command;
    invocation.payload = envelope.payload;
    read_arguments(invocation);

    if (const Json* value = std::get_if<Json>(&envelope.payload)) {
        // Commands hand argument values back to the page (events, the store); they must survive the trip.
        std::string script =
            shell::delivery_script({{shell::Delivery::Kind::Answer, envelope.id, true, *value}});
        QH_FUZZ_REQUIRE(!script.empty(), "an answer script");
        QH_FUZZ_REQUIRE(shell::parse_json(value->dump()) == *value, "the payload reads back as sent");
    }
    return 0;
}
