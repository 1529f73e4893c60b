// The application configuration as the shell reads it: identity, windows, security and plugin settings.
#pragma once

#include "shell/core/json.h"
#include "shell/core/result.h"

#include <string>
#include <vector>

namespace shell {

struct SemVer {
    unsigned long long major = 0, minor = 0, patch = 0;
    std::string pre_release;
    std::string build;
};

// Parses "1.0.3", "1.2.3-beta.1+build"; a leading "v" is not accepted here.
Result<SemVer> parse_semver(std::string_view text);
// Semantic-version order (build metadata ignored): negative, zero or positive.
int compare_semver(const SemVer& a, const SemVer& b);
std::string to_string(const SemVer& version);

struct WindowConfig {
    std::string label = "main";
    std::string title = "Quintara Hub";
    std::string url = "index.html";
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool center = false;
    bool decorations = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool focus = true;
    bool maximized = false;
    bool fullscreen = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool transparent = false;
    bool shadow = true;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    Json csp; // null: no content-security policy
    bool inject_global_api = false;
    Json bundle;  // packaging settings, read by the packaging step only
    Json plugins; // settings per plugin name
};

// Parses the configuration document; fails with the first malformed value.
Result<AppConfig> parse_app_config(const Json& document);

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string package_name;
};

} // namespace shell
