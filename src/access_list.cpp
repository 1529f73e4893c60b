/*
 * Turns the capability JSON text into a shared, read-only access control object. It fails when the
 * text is not a JSON object or when AccessTable::build refuses it, and the build error is
 * prefixed.
 */
#include "src/access_list.h"

#include "shell/core/access_table.h"
#include "shell/core/json.h"

namespace quintara {

shell::Result<std::shared_ptr<const shell::AccessControl>> build_access_list(std::string_view document) {
    // Parses without exceptions: invalid text gives a discarded value instead of throwing.
    shell::Json parsed = shell::Json::parse(document.begin(), document.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return shell::Error{"the access list is not a JSON object"};
    auto table = shell::AccessTable::build(parsed);
    if (!table)
        return shell::Error{"the access list is malformed: " + table.error()};
    return std::shared_ptr<const shell::AccessControl>(
        std::make_shared<shell::AccessTable>(std::move(table.value())));
}

} // namespace quintara
