#include "shell/core/json.h"

namespace shell {

std::optional<Json> parse_json(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    bool too_deep = false;
    // The callback sees each container open with the number of containers around it; a level past the
    // limit is dropped unread (the parser goes on without building it) and the document refused.
    Json document = Json::parse(
        text.begin(), text.end(),
        [&too_deep](int depth, Json::parse_event_t event, Json&) {
            if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
                depth >= kMaxJsonDepth) {
                too_deep = true;
                return false;
            }
            return !too_deep;
        },
        false);
    if (too_deep || document.is_discarded())
        return std::nullopt;
    return document;
}

} // namespace shell
