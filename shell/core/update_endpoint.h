// The addresses the self-updater talks to: the endpoint's variables and the rule that every address is https,
// or plain http to a loopback host.
#pragma once

#include "shell/core/result.h"

#include <string>
#include <string_view>

namespace shell {

struct EndpointVariables {
    std::string current_version; // "1.0.3"
    std::string target;          // operating system: "linux"
    std::string arch;            // "x86_64"
    std::string bundle_type;     // installer kind
};

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, also written percent-encoded
// ("%7B%7Btarget%7D%7D"), with their values. Any thread.
std::string fill_endpoint_variables(std::string_view endpoint, const EndpointVariables& variables);

// Accepts an absolute https address, or an http address whose host is 127.0.0.1, ::1 or localhost. Any
// thread.
Result<void> check_update_address(const std::string& url);

} // namespace shell
