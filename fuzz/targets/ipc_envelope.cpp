// The IPC envelope of a page message, the page token check and the argument reading behind every command,
// on arbitrary message text. Only a message with the page's token is answered or run; an accepted envelope
// has an id and a command name; its value payload survives the trip back to the page (the answer script
// serialises it) and reads back the same; argument reading answers every key with the value or one
// rejection text.
#include "shell/core/invoke.h"
#include "shell/core/ipc.h"
#include "support.h"

#include <optional>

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

// The token a message carries, when it is text.
std::optional<std::string> sent_token(std::string_view text) {
    auto parsed = shell::parse_json(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    auto token = parsed->find("token");
    if (token == parsed->end() || !token->is_string())
        return std::nullopt;
    return token->get<std::string>();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = qh_fuzz::as_text(data, size);
    const std::optional<std::string> sent = sent_token(text);

    // Against the shell's own token (48 hex digits): a message is answered or run only when it carries
    // exactly that token.
    static const std::string page_token = "0123456789abcdef0123456789abcdef0123456789abcdef";
    {
        auto parsed = shell::parse_envelope(text, page_token);
        auto* error = std::get_if<shell::EnvelopeError>(&parsed);
        if (!error || error->id)
            QH_FUZZ_REQUIRE(sent == page_token, "only a message with the page's own token gets an answer");
        if (sent)
            QH_FUZZ_REQUIRE(shell::is_page_token(*sent, page_token) == (*sent == page_token),
                            "only the page's own token passes");
    }

    // Against the token the message carries, so that the rest of the envelope is read too.
    auto parsed = shell::parse_envelope(text, sent.value_or(""));
    if (auto* error = std::get_if<shell::EnvelopeError>(&parsed)) {
        QH_FUZZ_REQUIRE(!error->message.empty(), "a refused message has a reason");
        QH_FUZZ_REQUIRE(!error->id || *error->id > 0, "a rejection answers a real id");
        QH_FUZZ_REQUIRE(!error->id || sent, "a rejection answers only a message with a token");
        // The rejection goes back to the page like any answer.
        if (error->id)
            (void)shell::delivery_script(
                {{shell::Delivery::Kind::Answer, *error->id, false, Json(error->message)}});
        return 0;
    }
    shell::Envelope& envelope = std::get<shell::Envelope>(parsed);
    QH_FUZZ_REQUIRE(envelope.id > 0, "an envelope has a positive id");
    QH_FUZZ_REQUIRE(!envelope.command.empty(), "an envelope names a command");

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
