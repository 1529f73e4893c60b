/*
 * Parses one page message into an Envelope or an EnvelopeError and builds the script that carries
 * answers back. Checks run in a fixed order: size, JSON object, page token, id, then command and
 * payload. Errors found before the id is read carry no id and so are dropped; later ones carry the
 * id and can be answered. delivery_script turns queued answers and callbacks into one call on the
 * page's internal object.
 */
#include "shell/core/ipc.h"

#include <glib.h>
#include <sodium.h>

namespace shell {

namespace {

std::optional<std::uint64_t> read_id(const Json& message) {
    auto id = message.find("id");
    // Only a JSON number read as unsigned passes, so -1 and 1.0 are refused here. Zero is refused
    // next, which keeps ids positive.
    if (id == message.end() || !id->is_number_unsigned())
        return std::nullopt;
    std::uint64_t value = id->get<std::uint64_t>();
    if (value == 0)
        return std::nullopt;
    return value;
}

} // namespace

std::variant<Envelope, EnvelopeError> parse_envelope(std::string_view text, std::string_view page_token) {
    if (text.size() > kMaxIpcMessageBytes)
        return EnvelopeError{std::nullopt, "IPC message too large"};
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_object())
        return EnvelopeError{std::nullopt, "IPC message is not a JSON object"};
    const Json& message = *parsed;
    // The token first: whatever else is wrong with a message that lacks it, it gets no answer, so that a
    // sender without the token cannot settle one of the page's pending calls by naming its id.
    auto token = message.find("token");
    if (token == message.end() || !token->is_string() ||
        !is_page_token(token->get_ref<const std::string&>(), page_token))
        return EnvelopeError{std::nullopt, "IPC message has no page token"};
    auto id = read_id(message);
    if (!id)
        return EnvelopeError{std::nullopt, "IPC message has no valid id"};
    Envelope envelope;
    envelope.id = *id;
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
        return EnvelopeError{id, "IPC message has no command name"};
    envelope.command = cmd->get<std::string>();
    auto payload = message.find("payload");
    auto bytes = message.find("bytes");
    // A message carrying both is refused rather than letting one of them win.
    if (payload != message.end() && bytes != message.end())
        return EnvelopeError{id, "IPC message carries both a value and bytes"};
    if (bytes != message.end()) {
        if (!bytes->is_string())
            return EnvelopeError{id, "IPC bytes payload is not base64 text"};
        const std::string& encoded = bytes->get_ref<const std::string&>();
        // The alphabet is checked before decoding; any other character, whitespace included,
        // refuses the message with its id.
        for (char c : encoded) {
            bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '+' || c == '/' || c == '=';
            if (!valid)
                return EnvelopeError{id, "IPC bytes payload is not base64 text"};
        }
        gsize length = 0;
        guchar* decoded = g_base64_decode(encoded.c_str(), &length);
        envelope.payload = std::vector<std::uint8_t>(decoded, decoded + length);
        g_free(decoded);
    } else {
        // A message with neither key gets an empty object, so a command reading arguments sees a
        // missing key rather than a null payload.
        envelope.payload = payload != message.end() ? *payload : Json::object();
    }
    return envelope;
}

bool is_page_token(std::string_view sent, std::string_view expected) {
    // Lengths first: the comparison reads `expected.size()` bytes of both.
    return sent.size() == expected.size() &&
           sodium_memcmp(sent.data(), expected.data(), expected.size()) == 0;
}

// Builds one script for the whole batch. Its && guard makes the script do nothing, rather than
// throw, when the page's internal object is missing, and the batch is then lost.
std::string delivery_script(const std::vector<Delivery>& batch) {
    Json items = Json::array();
    for (const auto& item : batch) {
        if (item.kind == Delivery::Kind::Answer)
            items.push_back(Json::array({"answer", item.id, item.ok, item.value}));
        else
            items.push_back(Json::array({"callback", item.id, item.value}));
    }
    // JSON text is a valid script expression; invalid UTF-8 in values is replaced rather than thrown.
    return "window.__QH_INTERNALS__&&window.__QH_INTERNALS__.__deliver(" +
           items.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

} // namespace shell
