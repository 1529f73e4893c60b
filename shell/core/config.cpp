/*
 * Reads the application configuration from JSON and checks its version as a semantic version.
 * parse_semver splits off the build part after the first "+", then the pre-release after the first
 * "-", then needs exactly three dot-separated numbers. compare_semver orders two parsed versions
 * and to_string rebuilds the text. parse_app_config reads the top-level fields and requires a
 * valid version and a non-empty identifier. It parses each window in order, with defaults for
 * absent fields, and keeps csp, bundle and plugins as raw JSON.
 */
#include "shell/core/config.h"

#include <charconv>

namespace shell {

namespace {

// Empty text and leading zeros ("01") are refused before from_chars; "0" alone passes. from_chars
// refuses signs and overflow, and the end check refuses trailing characters such as "1x".
Result<unsigned long long> parse_numeric_identifier(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return Error{"invalid semantic version number"};
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return Error{"invalid semantic version number"};
    return value;
}

// Needs dot-separated identifiers of digits, letters and "-", none empty, so "a..b" and "a." fail.
// With the check on, an all-digit identifier longer than one digit may not start with 0: "01"
// fails, "0a" passes.
bool valid_identifiers(std::string_view text, bool numeric_leading_zero_check) {
    if (text.empty())
        return false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (part.empty())
            return false;
        bool numeric = true;
        for (char c : part) {
            bool alnum =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!alnum)
                return false;
            if (c < '0' || c > '9')
                numeric = false;
        }
        if (numeric_leading_zero_check && numeric && part.size() > 1 && part[0] == '0')
            return false;
        // The last part leaves through this break, so the loop condition only guards the case of a
        // trailing dot.
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return true;
}

bool is_numeric(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

Result<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    std::string_view rest = text;
    // The build is split off first, so a "-" inside it ("1.0.0+b-5") is not taken as a
    // pre-release. The pre-release then starts at the first "-" left, so "1.0.0-rc-1" has
    // pre-release "rc-1".
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = std::string(rest.substr(plus + 1));
        if (!valid_identifiers(version.build, false))
            return Error{"invalid semantic version: " + std::string(text)};
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(version.pre_release, true))
            return Error{"invalid semantic version: " + std::string(text)};
        rest = rest.substr(0, dash);
    }
    unsigned long long* fields[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = rest.find('.');
        if ((i < 2) != (dot != std::string_view::npos))
            return Error{"invalid semantic version: " + std::string(text)};
        // For the third number dot is npos, so substr takes all that remains.
        auto number = parse_numeric_identifier(rest.substr(0, dot));
        if (!number)
            return Error{"invalid semantic version: " + std::string(text)};
        *fields[i] = number.value();
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return version;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    if (a.major != b.major)
        return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor)
        return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch)
        return a.patch < b.patch ? -1 : 1;
    // Build metadata is never compared, so "1.0.0+a" and "1.0.0+b" are equal.
    if (a.pre_release == b.pre_release)
        return 0;
    if (a.pre_release.empty())
        return 1; // a release ranks above its pre-releases
    if (b.pre_release.empty())
        return -1;
    // Pre-release identifiers are compared pairwise until one pair differs or a list runs out.
    std::string_view left = a.pre_release, right = b.pre_release;
    for (;;) {
        std::size_t ld = left.find('.'), rd = right.find('.');
        std::string_view l = left.substr(0, ld), r = right.substr(0, rd);
        if (l != r) {
            bool ln = is_numeric(l), rn = is_numeric(r);
            if (ln && rn) {
                // All-digit identifiers are compared by length, then by text, without conversion,
                // so any length works: "rc.9" is below "rc.10" because "9" is shorter than "10".
                // This is numeric order only when there are no leading zeros.
                if (l.size() != r.size())
                    return l.size() < r.size() ? -1 : 1;
                return l < r ? -1 : 1;
            }
            // An all-digit identifier ranks below one with letters: "1" is below "alpha".
            if (ln != rn)
                return ln ? -1 : 1;
            // Two identifiers with letters compare byte by byte in ASCII order.
            return l < r ? -1 : 1;
        }
        // When every shared part is equal, the shorter list ranks lower: "alpha" is below
        // "alpha.1".
        if (ld == std::string_view::npos || rd == std::string_view::npos) {
            if (ld == rd)
                return 0;
            return ld == std::string_view::npos ? -1 : 1;
        }
        left = left.substr(ld + 1);
        right = right.substr(rd + 1);
    }
}

std::string to_string(const SemVer& version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch);
    if (!version.pre_release.empty())
        text += "-" + version.pre_release;
    if (!version.build.empty())
        text += "+" + version.build;
    return text;
}

namespace {

// An absent key leaves the target at its default and succeeds; a value of the wrong type becomes
// an error naming the key.
template <class T> Result<void> read_field(const Json& object, const char* key, T& target) {
    auto found = object.find(key);
    if (found == object.end())
        return {};
    try {
        target = found->get<T>();
    } catch (const Json::exception&) {
        return Error{std::string("invalid configuration value for `") + key + "`"};
    }
    return {};
}

Result<WindowConfig> parse_window(const Json& object) {
    if (!object.is_object())
        return Error{"a window configuration must be an object"};
    WindowConfig window;
    // Every field is read before any result is checked; the first failure in this listed order is
    // reported.
    Result<void> results[] = {read_field(object, "label", window.label),
                              read_field(object, "title", window.title),
                              read_field(object, "url", window.url),
                              read_field(object, "width", window.width),
                              read_field(object, "height", window.height),
                              read_field(object, "minWidth", window.min_width),
                              read_field(object, "minHeight", window.min_height),
                              read_field(object, "center", window.center),
                              read_field(object, "decorations", window.decorations),
                              read_field(object, "resizable", window.resizable),
                              read_field(object, "maximizable", window.maximizable),
                              read_field(object, "minimizable", window.minimizable),
                              read_field(object, "closable", window.closable),
                              read_field(object, "visible", window.visible),
                              read_field(object, "focus", window.focus),
                              read_field(object, "maximized", window.maximized),
                              read_field(object, "fullscreen", window.fullscreen),
                              read_field(object, "alwaysOnTop", window.always_on_top),
                              read_field(object, "skipTaskbar", window.skip_taskbar),
                              read_field(object, "transparent", window.transparent),
                              read_field(object, "shadow", window.shadow)};
    for (const auto& result : results)
        if (!result)
            return Error{result.error()};
    // Width and height must be positive and the minimums zero or more. The message names the
    // label, which is empty when the window gives none.
    if (window.width <= 0 || window.height <= 0 || window.min_width < 0 || window.min_height < 0)
        return Error{"invalid window size for window `" + window.label + "`"};
    return window;
}

} // namespace

Result<AppConfig> parse_app_config(const Json& document) {
    if (!document.is_object())
        return Error{"the application configuration must be an object"};
    AppConfig config;
    for (auto result : {read_field(document, "productName", config.product_name),
                        read_field(document, "version", config.version),
                        read_field(document, "identifier", config.identifier)})
        if (!result)
            return Error{result.error()};
    if (auto version = parse_semver(config.version); !version)
        return Error{version.error()};
    if (config.identifier.empty())
        return Error{"the application identifier is empty"};
    const Json app = document.value("app", Json::object());
    // A missing "app" or "windows" gives no windows. Windows keep their configuration order, and
    // the first bad one aborts the whole parse.
    for (const Json& window : app.value("windows", Json::array())) {
        auto parsed = parse_window(window);
        if (!parsed)
            return Error{parsed.error()};
        config.windows.push_back(std::move(parsed.value()));
    }
    const Json security = app.value("security", Json::object());
    // csp stays null JSON when absent, and injectGlobalApi defaults to false.
    config.csp = security.value("csp", Json());
    config.inject_global_api = app.value("injectGlobalApi", false);
    config.bundle = document.value("bundle", Json::object());
    config.plugins = document.value("plugins", Json::object());
    return config;
}

} // namespace shell
