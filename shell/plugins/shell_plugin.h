// The shell plugin's open: hands an address to the desktop's default handler, when the address matches the
// plugin's `open` setting (true: mail, telephone, http and https addresses; a text: that regular expression).
//
//   open {path, with?: null}   a target outside the pattern fails with
//     "Scoped command argument at position 0 was found, but failed regex validation <pattern>"
// Main thread only.
#pragma once

#include "shell/plugins/command_table_plugin.h"

#include <optional>
#include <regex>
#include <string>

namespace shell {

// The pattern that `open: true` stands for.
inline constexpr const char* kDefaultOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Targets longer than this never match (no address the front end opens comes near it).
inline constexpr std::size_t kMaxOpenTargetLength = 4096;

// Compiled open pattern; `matches` requires the whole target to match (a line break never does). Any thread.
class OpenPattern {
  public:
    static Result<OpenPattern> compile(const std::string& pattern);
    bool matches(const std::string& target) const;
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    std::regex regex_;
};

class ShellPlugin final : public CommandTablePlugin {
  public:
    ShellPlugin();
    // Reads `open` (true, false or a pattern). Main thread.
    Result<void> setup(AppHandle& app, const Json& settings) override;

  private:
    void open(Invocation& invocation);

    std::optional<OpenPattern> pattern_;
};

} // namespace shell
