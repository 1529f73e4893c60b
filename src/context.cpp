/*
 * Builds the application context from embedded data in a fixed order: configuration JSON, its
 * semantic version, the access list, the default icon and the asset table. The first step that
 * fails returns its error, and the partly filled context is dropped.
 */
#include "src/context.h"

#include "shell/core/json.h"
#include "src/access_list.h"
#include "src/embedded_data.h"

namespace quintara {

shell::Result<shell::AppContext> build_app_context() {
    shell::AppContext context;
    const std::string_view app_json = embedded::text("app_json");
    shell::Json document = shell::Json::parse(app_json.begin(), app_json.end(), nullptr, false);
    if (document.is_discarded())
        return shell::Error{"the application configuration is not valid JSON"};
    auto config = shell::parse_app_config(document);
    if (!config)
        return shell::Error{config.error()};
    context.config = std::move(config.value());

    auto version = shell::parse_semver(context.config.version);
    if (!version)
        return shell::Error{version.error()};
    // The package takes the configuration's product name and the version parsed above.
    context.package = shell::PackageInfo{context.config.product_name, version.value(), "quintara-launcher"};

    auto access = build_access_list(embedded::text("access_json"));
    if (!access)
        return shell::Error{access.error()};
    context.access = std::move(access.value());

    context.default_icon = shell::WindowIcon{32, 32, embedded::bytes("icon_rgba")};
    // The icon must be exactly 32 x 32 pixels of 4 bytes each, which is 4096 bytes. Any other
    // length fails.
    if (context.default_icon.rgba.size() != 32 * 32 * 4)
        return shell::Error{"the default window icon is not 32 x 32 RGBA"};
    context.assets = shell::AssetTable(embedded::assets());
    // An asset table without /index.html fails here, before the context is returned.
    if (!context.assets.contains("/index.html"))
        return shell::Error{"the embedded front end has no /index.html"};
    return context;
}

} // namespace quintara
