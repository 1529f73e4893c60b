// Address scopes of the plugins that reach out of the app: the HTTP fetch scope (URL patterns) and the
// opener's URL globs. Scope entries are the objects of the access table, {"url": "<pattern>"}.
#pragma once

#include "shell/core/access_table.h"
#include "shell/core/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The parts of an absolute URL as libcurl reads it (the same reading the request itself uses): scheme and
// host in lower case, the port (the scheme's default when none is given) and the path with dot segments
// resolved.
struct UrlParts {
    std::string scheme;
    std::string host;
    long port = 0;
    std::string path;
};

// Reads `url`; nothing when it is not an absolute URL libcurl accepts. Any thread.
std::optional<UrlParts> parse_url(std::string_view url);

// A fetch-scope pattern "scheme://host[:port]/path": the host may use "*" globs, the port "*"; in the path
// "**" matches anything and "*" anything within one segment. Query and fragment are not restricted. A pattern
// without a port means the scheme's default port.
class UrlPattern {
  public:
    // Fails when `pattern` has no scheme, no host or an unreadable port. Any thread.
    static Result<UrlPattern> parse(std::string_view pattern);
    // Whether `url` falls under the pattern. Any thread.
    bool matches(std::string_view url) const;

  private:
    std::string scheme_;
    std::string host_;
    std::optional<long> port_; // nothing: any port
    std::string path_;
};

// The HTTP fetch check: `url` matches an allowed pattern of `scopes` and no denied one. Entries that are not
// {"url": text} or whose pattern does not parse allow nothing (and, as denials, refuse everything). Any
// thread.
bool fetch_scope_allows(const CommandScopes& scopes, std::string_view url);

// The opener's check: the whole URL text matches an allowed glob ("https://*") and no denied one. Any thread.
bool url_glob_scope_allows(const CommandScopes& scopes, std::string_view url);

} // namespace shell
