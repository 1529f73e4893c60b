/*
 * Tests the realm check library in two layers: first the pure text rules (where Config.wtf lies
 * for a client path, line splitting, Unicode trimming and lowercasing, realm line matching, JSON
 * output), then check_realmlist and fix_realmlist on real files in a fresh temporary folder per
 * test. Table cases pair a Config.wtf content with the answer the check must give and the exact
 * bytes fix_realmlist must leave, after which the check must agree. The later tests push the
 * writing path through permission bits, umask, owners, hard and symbolic links, a bind-mounted
 * file, file size limits, a full tmpfs and FUSE mounts. Where the outcome depends on the user,
 * fix_realmlist runs in a forked child that drops to an unprivileged id. The RAII guards for
 * working directory, umask and file size limit restore process state, so no test depends on the
 * order the tests run in.
 */
#include "build_config.h"
#include "shell/core/replace_file.h"
#include "src/realmcheck.h"
#include "test_mounts.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace build = quintara::build;
using namespace quintara::realmcheck;

namespace {

// The hosts come from the build configuration, so every expectation follows whatever the build
// sets; none of these tests depends on their actual text.
const std::string kMop(build::kRealmMop);
const std::string kLogonOld(build::kRealmLogonOld);
const std::string kLegion(build::kRealmLegion);
const std::string kLegionOld(build::kRealmLegionOld);
// The exact lines fix_realmlist is expected to write: upper-case SET, the lower-case key, the host
// in quotes, and no line feed of their own.
const std::string kMopLine = "SET realmlist \"" + kMop + "\"";
const std::string kPortalLine = "SET portal \"" + kLegion + "\"";

// Folds only the ASCII letters a to z and passes every other byte through, so multi-byte UTF-8
// stays intact; it builds host values that match the accepted ones only when case is ignored.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Every second ASCII letter upper-cased.
std::string mixed_case(std::string text) {
    // The toggle advances only on letters, so dots and digits do not shift the pattern:
    // "mop.example" becomes "MoP.eXaMpLe".
    bool flip = true;
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            if (flip) {
                c = static_cast<char>(c - 'a' + 'A');
            }
            flip = !flip;
        }
    }
    return text;
}

// Binary mode keeps carriage returns and NUL bytes exactly as stored; a file that cannot be opened
// reads as an empty string rather than failing.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the missing parent folders first, so a test can place Config.wtf under a WTF folder that
// does not exist yet; truncation replaces whatever the file held before.
void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A fresh temporary folder per test holding a client folder with the executable path <dir>/Client/Wow.exe.
class RealmFileTest : public ::testing::Test {
  protected:
    // mkdtemp rewrites the XXXXXX in place inside the string's buffer, which is why the pattern is
    // passed by its writable data pointer; ASSERT_NE ends SetUp before dir_ is set if no folder
    // could be made.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qh-realm-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Errors are swallowed so that a leftover file whose permissions a test could not restore does
    // not throw from TearDown; tests that lower folder permissions raise them again themselves so
    // that this removal can succeed.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Nothing below dir_ exists after SetUp; each test creates the client folder, the WTF folder
    // or the file it needs.
    fs::path client_dir() const { return dir_ / "Client"; }
    std::string client_exe() const { return (client_dir() / "Wow.exe").string(); }
    fs::path config() const { return client_dir() / "WTF" / "Config.wtf"; }

    fs::path dir_;
};

// Runs the body with the working directory switched to `dir`, restoring it afterwards.
class ScopedCwd {
  public:
    // The previous directory is captured before the switch, and copying is deleted so that only
    // one destructor restores it. The working directory belongs to the whole process, so the guard
    // must end inside the test that opened it.
    explicit ScopedCwd(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;
    ~ScopedCwd() { fs::current_path(saved_); }

  private:
    fs::path saved_;
};

// ---- pure line rules ----

TEST(ConfigWtfPath, FromTheTextOfTheClientPath) {
    // Each expectation follows the text of the path alone: trailing slashes are dropped, the last
    // component is taken as the executable's name, and WTF/Config.wtf goes beside it.
    // "/games/mop/Wow.exe//" loses its slashes and yields "/games/mop/WTF/Config.wtf", while the
    // doubled slashes deeper inside "/games//mop//Wow.exe" survive. A path with no component left
    // (empty or only slashes) yields nothing.
    const struct {
        std::string client;
        std::optional<std::string> expected;
    } cases[] = {
        {"/games/mop/Wow.exe", "/games/mop/WTF/Config.wtf"},
        {"/games/mop/Wow.exe/", "/games/mop/WTF/Config.wtf"},
        {"/games/mop/Wow.exe//", "/games/mop/WTF/Config.wtf"},
        {"/games//mop//Wow.exe", "/games//mop/WTF/Config.wtf"},
        {"/games/mop", "/games/WTF/Config.wtf"},
        {"/Wow.exe", "/WTF/Config.wtf"},
        {"//Wow.exe", "/WTF/Config.wtf"},
        {"relative/Wow.exe", "relative/WTF/Config.wtf"},
        {"does/not/exist/at/all.exe", "does/not/exist/at/WTF/Config.wtf"},
        {"Wow.exe", "WTF/Config.wtf"},
        {"Wow.exe/", "WTF/Config.wtf"},
        {"C:\\Games\\Wow.exe", "WTF/Config.wtf"}, // a backslash is part of a file name here
        {"", std::nullopt},
        {"/", std::nullopt},
        {"///", std::nullopt},
    };
    // The trace names the client path in every failure, and the ASSERT on has_value stops the case
    // before an empty optional could be dereferenced.
    for (const auto& c : cases) {
        SCOPED_TRACE("client path: '" + c.client + "'");
        const auto path = config_wtf_path(c.client);
        ASSERT_EQ(path.has_value(), c.expected.has_value());
        if (path) {
            EXPECT_EQ(path->string(), *c.expected);
        }
    }
}

// A line ends at each line feed; one carriage return directly before it is dropped, and a final
// line feed produces no empty last line. Lone carriage returns and a leading byte-order mark stay
// part of the text: "a\r\r\n" keeps one "\r" and yields only "a\r".
TEST(SplitLines, LineFeedsAndCarriageReturns) {
    const struct {
        std::string text;
        // The expected views point into string literals and the results into c.text, which lives
        // until the comparison is done, so comparing views compares the characters.
        std::vector<std::string_view> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\n\n", {"a", ""}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb\n", {"a\rb"}},
        {"a\r", {"a\r"}},
        {"\xEF\xBB\xBF"
         "a\n",
         {"\xEF\xBB\xBF"
          "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(split_lines(c.text), c.lines);
    }
}

// Trimming acts on both ends only and uses the Unicode white-space set rather than the ASCII one;
// the blank inside "a b" is kept.
TEST(Strip, UnicodeWhiteSpaceOnly) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  SET x  ", "SET x"},
        {"\xC2\xA0"
         "x"
         "\xE3\x80\x80",
         "x"}, // no-break space, ideographic space
        {"\xC2\x85"
         "x"
         "\xE2\x80\xA8\xE2\x80\xA9",
         "x"}, // next line, line and paragraph separators
        {"\xE2\x80\x80\xE2\x80\x8A"
         "x"
         "\xE2\x80\xAF\xE2\x81\x9F\xE1\x9A\x80",
         "x"},
        {"\xE2\x80\x8B"
         "x",
         "\xE2\x80\x8B"
         "x"}, // zero width space is not white space
        {"\xEF\xBB\xBF"
         "x",
         "\xEF\xBB\xBF"
         "x"}, // nor is the byte-order mark
        {"a b", "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(strip(c.text), c.expected);
    }
}

// The full Unicode mapping applies, so the result can be longer than the input and sigma takes its
// final form only at the end of a word that has letters before it: "ΟΔΟΣ" ends in ς, yet a lone
// "Σ" becomes σ. Characters that are already lower case, such as ß, stay as they are.
TEST(ToLower, UnicodeLowerCaseMapping) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"SET RealmList \"Mop.Example\"", "set realmlist \"mop.example\""},
        {"ÄÖÜ ÀÉÎ Ÿ", "äöü àéî ÿ"},
        {"ŁĘŻ ŒŠ Ǆ ǅ", "łęż œš ǆ ǆ"},
        {"ΑΒΓ ΔΩ", "αβγ δω"},
        {"ΟΔΟΣ", "οδος"},   // final sigma at the end of a word
        {"ΟΔΟΣ.", "οδος."}, // also before punctuation
        {"ΣΑΣ ΣΑ", "σας σα"},
        {"Σ", "σ"}, // a sigma alone is no word end
        {"ПРИВЕТ Ёж", "привет ёж"},
        {"İ", "i\xCC\x87"},                       // full mapping: i followed by a combining dot above
        {"\xE2\x84\xAA", "k"},                    // Kelvin sign
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"}, // Deseret, outside the basic plane
        {"already lower 123 ß", "already lower 123 ß"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(to_lower(c.text), c.expected);
    }
}

// The prefix is the lower-case form up to and including the opening quote and is compared against
// lowercased lines, while realm_line is the exact text written back, in the same form as kMopLine.
TEST(RealmLine, PrefixAndWrittenForm) {
    EXPECT_EQ(realm_prefix(kRealmlistProfile), "set realmlist \"");
    EXPECT_EQ(realm_prefix(kPortalProfile), "set portal \"");
    EXPECT_EQ(realm_line(kRealmlistProfile), kMopLine);
    EXPECT_EQ(realm_line(kPortalProfile), kPortalLine);
}

// Only the exact text "legion" selects the portal profile; any other value, including a different
// case, surrounding blanks or an empty string, falls back to the realmlist profile. The address
// comparison checks that profile_for returns the shared profile objects rather than copies. Each
// profile's key, written host and order of accepted hosts are pinned as well.
TEST(RealmProfiles, ChosenByExactRealmType) {
    const struct {
        std::string realm_type;
        const RealmProfile* profile;
    } cases[] = {
        {"legion", &kPortalProfile},     {"mop", &kRealmlistProfile},     {"Legion", &kRealmlistProfile},
        {" legion", &kRealmlistProfile}, {"legion ", &kRealmlistProfile}, {"", &kRealmlistProfile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("realm type: '" + c.realm_type + "'");
        EXPECT_EQ(&profile_for(c.realm_type), c.profile);
    }
    EXPECT_EQ(kRealmlistProfile.setting_key, "realmlist");
    EXPECT_EQ(kRealmlistProfile.expected_host, kMop);
    EXPECT_EQ(kRealmlistProfile.accepted_hosts[0], kLogonOld);
    EXPECT_EQ(kRealmlistProfile.accepted_hosts[1], kMop);
    EXPECT_EQ(kPortalProfile.setting_key, "portal");
    EXPECT_EQ(kPortalProfile.expected_host, kLegion);
    EXPECT_EQ(kPortalProfile.accepted_hosts[0], kLegion);
    EXPECT_EQ(kPortalProfile.accepted_hosts[1], kLegionOld);
}

// Folding is limited to A-Z and a-z and the lengths must match, so "[" and "{", which differ by
// the case bit 32, compare unequal, and so do non-ASCII letters in different cases.
TEST(EqualsIgnoreAsciiCase, OnlyAsciiLettersFold) {
    EXPECT_TRUE(equals_ignore_ascii_case("Mop.Example", "mOP.eXAMPLE"));
    EXPECT_TRUE(equals_ignore_ascii_case("", ""));
    EXPECT_FALSE(equals_ignore_ascii_case("mop", "mop "));
    EXPECT_FALSE(equals_ignore_ascii_case("ä", "Ä"));
    EXPECT_FALSE(equals_ignore_ascii_case("[", "{")); // '[' + 32 is '{', not a letter
}

// A line counts as a realm line when its trimmed, lowercased form starts with the prefix including
// the opening quote; anything after the quote (a missing closing quote, a comment) does not
// matter. Exactly one blank must separate SET from the key, and the key must end at that blank, so
// a tab, two blanks or "realmlistX" do not match.
TEST(RewriteRealmLines, ReplacesRealmLinesAndSetsTheMarker) {
    const std::string prefix = realm_prefix(kRealmlistProfile);
    const struct {
        std::string line;
        bool replaced;
    } cases[] = {
        {"SET realmlist \"old\"", true},
        {"  set REALMLIST \"old\" -- comment  ", true},
        {"SET realmlist \"unterminated", true},
        {"SET realmlist \"", true},
        {"SET realmlist", false},
        {"SET  realmlist \"old\"", false},
        {"SET\trealmlist \"old\"", false},
        {"SET realmlistX \"old\"", false},
        {"  SET locale \"deDE\"  ", false},
        {"", false},
    };
    // Each line is run twice: once with a cleared marker to see whether it is replaced, and once
    // with a set marker to show that a line that does not match leaves the marker set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        bool replaced = false;
        EXPECT_EQ(rewrite_realm_lines(c.line, prefix, kMopLine, replaced), c.replaced ? kMopLine : c.line);
        EXPECT_EQ(replaced, c.replaced);
        // The marker is only ever set, never cleared.
        bool already = true;
        (void)rewrite_realm_lines(c.line, prefix, kMopLine, already);
        EXPECT_TRUE(already);
    }
}

// The key order is fixed as found, value, is_correct, expected; an absent value becomes null,
// quotes, backslashes and tabs are escaped, and non-ASCII text is written as raw UTF-8. Walking
// to_json's keys checks that the object keeps the order in which they were inserted, not
// alphabetical order.
TEST(RealmCheckJson, CompactWithKeysInOrder) {
    EXPECT_EQ(to_json_text({true, "x", false, kMop}),
              "{\"found\":true,\"value\":\"x\",\"is_correct\":false,\"expected\":\"" + kMop + "\"}");
    EXPECT_EQ(to_json_text({false, std::nullopt, false, kLegion}),
              "{\"found\":false,\"value\":null,\"is_correct\":false,\"expected\":\"" + kLegion + "\"}");
    EXPECT_EQ(to_json_text({true, "", false, "e"}),
              "{\"found\":true,\"value\":\"\",\"is_correct\":false,\"expected\":\"e\"}");
    EXPECT_EQ(to_json_text({true, "Quote\" back\\slash\ttab ü", true, "e"}),
              "{\"found\":true,\"value\":\"Quote\\\" back\\\\slash\\ttab ü\",\"is_correct\":true,"
              "\"expected\":\"e\"}");
    const auto json = to_json({true, "x", true, "e"});
    ASSERT_EQ(json.size(), 4u);
    auto key = json.begin();
    EXPECT_EQ((key++).key(), "found");
    EXPECT_EQ((key++).key(), "value");
    EXPECT_EQ((key++).key(), "is_correct");
    EXPECT_EQ((key++).key(), "expected");
}

// ---- check and fix on real files ----

struct ContentCase {
    // The name doubles as the gtest test name, so it must be unique and made only of letters,
    // digits and underscores.
    std::string name;
    std::string realm_type;
    std::string content; // the Config.wtf before
    // Its fields in order are found, value, is_correct and expected, the same order the JSON uses.
    RealmCheck check;    // what check_realmlist answers
    std::string fixed;   // the Config.wtf after fix_realmlist
};

// Gives gtest a short name for a failing parameter instead of a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const ContentCase& c) {
    return out << c.name;
}

// The expected rewrites follow one pattern: the file is split into lines, every realm line is
// replaced, the lines are joined with single line feeds and the result never ends with one. If no
// realm line matched, the canonical line is appended as a new last line. "only_line_feeds" splits
// into two empty lines, so it becomes "\n\n" plus the realm line. The check reports the first
// realm line that has a closing quote, so one without that quote is skipped by the check yet still
// rewritten.
std::vector<ContentCase> content_cases() {
    const std::string other = "other.example";
    return {
        {"correct_line", "mop", kMopLine + "\n", {true, kMop, true, kMop}, kMopLine},
        {"correct_line_without_final_feed", "mop", kMopLine, {true, kMop, true, kMop}, kMopLine},
        {"earlier_logon_host_accepted",
         "mop",
         "SET realmlist \"" + kLogonOld + "\"\n",
         {true, kLogonOld, true, kMop},
         kMopLine},
        {"other_host", "mop", "SET realmlist \"" + other + "\"", {true, other, false, kMop}, kMopLine},
        {"crlf_endings",
         "mop",
         "SET locale \"deDE\"\r\nSET realmlist \"" + other + "\"\r\nSET gxApi \"D3D11\"\r\n",
         {true, other, false, kMop},
         "SET locale \"deDE\"\n" + kMopLine + "\nSET gxApi \"D3D11\""},
        {"crlf_correct",
         "mop",
         "SET locale \"deDE\"\r\n" + kMopLine + "\r\n",
         {true, kMop, true, kMop},
         "SET locale \"deDE\"\n" + kMopLine},
        {"two_realm_lines_first_counts",
         "mop",
         "SET realmlist \"first.example\"\nSET gxApi \"D3D11\"\n" + kMopLine + "\n",
         {true, "first.example", false, kMop},
         kMopLine + "\nSET gxApi \"D3D11\"\n" + kMopLine},
        {"missing_closing_quote_alone",
         "mop",
         "SET realmlist \"" + kMop + "\nSET x \"1\"\n",
         {false, std::nullopt, false, kMop},
         kMopLine + "\nSET x \"1\""},
        {"missing_closing_quote_then_complete",
         "mop",
         "SET realmlist \"broken\nSET realmlist \"second.example\"\n",
         {true, "second.example", false, kMop},
         kMopLine + "\n" + kMopLine},
        {"empty_quotes", "mop", "SET realmlist \"\"\n", {true, "", false, kMop}, kMopLine},
        {"indent_lower_set_upper_key_comment",
         "mop",
         "   set REALMLIST \"" + mixed_case(kMop) + "\" -- the old one\nSET x \"1\"",
         {true, mixed_case(kMop), true, kMop},
         kMopLine + "\nSET x \"1\""},
        {"accepted_host_in_other_case",
         "mop",
         "SET realmlist \"" + upper(kLogonOld) + "\"",
         {true, upper(kLogonOld), true, kMop},
         kMopLine},
        {"blank_before_host_inside_quotes",
         "mop",
         "SET realmlist \" " + kMop + "\"",
         {true, " " + kMop, false, kMop},
         kMopLine},
        {"blank_after_host_inside_quotes",
         "mop",
         "SET realmlist \"" + kMop + " \"",
         {true, kMop + " ", false, kMop},
         kMopLine},
        {"tab_between_words",
         "mop",
         "SET\trealmlist \"" + kMop + "\"\n",
         {false, std::nullopt, false, kMop},
         "SET\trealmlist \"" + kMop + "\"\n" + kMopLine},
        {"two_blanks_between_words",
         "mop",
         "SET  realmlist \"" + kMop + "\"\n",
         {false, std::nullopt, false, kMop},
         "SET  realmlist \"" + kMop + "\"\n" + kMopLine},
        {"two_blanks_before_quote",
         "mop",
         "SET realmlist  \"" + kMop + "\"\n",
         {false, std::nullopt, false, kMop},
         "SET realmlist  \"" + kMop + "\"\n" + kMopLine},
        {"unquoted_value",
         "mop",
         "SET realmlist " + kMop + "\n",
         {false, std::nullopt, false, kMop},
         "SET realmlist " + kMop + "\n" + kMopLine},
        {"unicode_white_space_indent",
         "mop",
         "\xE3\x80\x80\xC2\xA0SET realmlist \"" + other + "\"\xE2\x80\xA8",
         {true, other, false, kMop},
         kMopLine},
        {"dotted_capital_i_is_no_i",
         "mop",
         "SET REALML\xC4\xB0ST \"" + kMop + "\"",
         {false, std::nullopt, false, kMop},
         "SET REALML\xC4\xB0ST \"" + kMop + "\"\n" + kMopLine},
        {"other_lines_kept_with_their_white_space",
         "mop",
         "  SET locale \"deDE\"  \n\n\tSET x \"1\"\t\n" + kMopLine,
         {true, kMop, true, kMop},
         "  SET locale \"deDE\"  \n\n\tSET x \"1\"\t\n" + kMopLine},
        {"carriage_return_inside_line_kept",
         "mop",
         "SET a \"1\"\r\r\nSET b \"2\"\rx\n",
         {false, std::nullopt, false, kMop},
         "SET a \"1\"\r\nSET b \"2\"\rx\n" + kMopLine},
        {"empty_file", "mop", "", {false, std::nullopt, false, kMop}, kMopLine},
        {"only_line_feeds", "mop", "\n\n", {false, std::nullopt, false, kMop}, "\n\n" + kMopLine},
        {"byte_order_mark_hides_first_line",
         "mop",
         "\xEF\xBB\xBF" + kMopLine + "\n",
         {false, std::nullopt, false, kMop},
         "\xEF\xBB\xBF" + kMopLine + "\n" + kMopLine},
        {"byte_order_mark_then_later_realm_line",
         "mop",
         "\xEF\xBB\xBFSET realmlist \"first.example\"\nSET realmlist \"" + other + "\"\n",
         {true, other, false, kMop},
         "\xEF\xBB\xBFSET realmlist \"first.example\"\n" + kMopLine},
        {"legion_portal_line",
         "legion",
         "SET realmlist \"" + kMop + "\"\nSET portal \"" + kLegion + "\"\n",
         {true, kLegion, true, kLegion},
         "SET realmlist \"" + kMop + "\"\n" + kPortalLine},
        {"legion_earlier_host_accepted",
         "legion",
         "SET portal \"" + upper(kLegionOld) + "\"",
         {true, upper(kLegionOld), true, kLegion},
         kPortalLine},
        {"legion_ignores_realmlist_line",
         "legion",
         kMopLine + "\n",
         {false, std::nullopt, false, kLegion},
         kMopLine + "\n" + kPortalLine},
        {"legion_profile_rejects_mop_host",
         "legion",
         "SET portal \"" + kMop + "\"",
         {true, kMop, false, kLegion},
         kPortalLine},
        {"capital_legion_is_realmlist_profile",
         "Legion",
         "SET portal \"" + kLegion + "\"\nSET realmlist \"" + other + "\"",
         {true, other, false, kMop},
         "SET portal \"" + kLegion + "\"\n" + kMopLine},
        {"mop_profile_rejects_legion_host",
         "mop",
         "SET realmlist \"" + kLegion + "\"",
         {true, kLegion, false, kMop},
         kMopLine},
        {"empty_realm_type_is_realmlist_profile",
         "",
         "SET portal \"" + kLegion + "\"",
         {false, std::nullopt, false, kMop},
         "SET portal \"" + kLegion + "\"\n" + kMopLine},
        {"value_keeps_non_ascii",
         "mop",
         "SET realmlist \"r\xC3\xA9"
         "alm\"",
         {true,
          "r\xC3\xA9"
          "alm",
          false, kMop},
         kMopLine},
        {"nul_byte_is_valid_text",
         "mop",
         std::string("SET a \"\0\"\n", 10) + kMopLine,
         {true, kMop, true, kMop},
         std::string("SET a \"\0\"\n", 10) + kMopLine},
    };
}

// Combining the file fixture with the parameter interface gives every content case its own
// temporary folder.
class RealmContentTest : public RealmFileTest, public ::testing::WithParamInterface<ContentCase> {};

// The file is compared byte for byte afterwards because check_realmlist must only read it, even
// when the content is wrong.
TEST_P(RealmContentTest, CheckReportsTheFirstRealmLine) {
    const ContentCase& c = GetParam();
    write_bytes(config(), c.content);
    const auto check = check_realmlist(client_exe(), c.realm_type);
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(check->found, c.check.found);
    EXPECT_EQ(check->value, c.check.value);
    EXPECT_EQ(check->is_correct, c.check.is_correct);
    EXPECT_EQ(check->expected, c.check.expected);
    EXPECT_EQ(read_bytes(config()), c.content) << "the check must not touch the file";
}

// Whatever the starting content, one call of fix_realmlist must leave a file that the check
// accepts, with the profile's written host as its value, so the two functions must agree on what
// counts as a realm line.
TEST_P(RealmContentTest, FixRewritesEveryRealmLineAndTheCheckThenAgrees) {
    const ContentCase& c = GetParam();
    write_bytes(config(), c.content);
    const auto fixed = fix_realmlist(client_exe(), c.realm_type);
    ASSERT_TRUE(fixed.ok()) << fixed.error();
    EXPECT_EQ(read_bytes(config()), c.fixed);

    const auto check = check_realmlist(client_exe(), c.realm_type);
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_TRUE(check->found);
    EXPECT_TRUE(check->is_correct);
    EXPECT_EQ(check->value, c.check.expected);
}

// The lambda turns each case's name into the test name, so a failure report names the case.
INSTANTIATE_TEST_SUITE_P(Content, RealmContentTest, ::testing::ValuesIn(content_cases()),
                         [](const auto& info) { return info.param.name; });

// Building the CRLF text from the LF text keeps the two files identical apart from their line
// ends, so equal RealmCheck values show that carriage returns before line feeds do not affect the
// judgment. Both realm lines are rewritten, and the result is joined with bare line feeds.
TEST_F(RealmFileTest, CrlfFileIsJudgedLikeItsLfForm) {
    const std::string lf = "SET locale \"deDE\"\nSET realmlist \"a.example\"\nSET realmlist \"b.example\"\n";
    std::string crlf;
    for (char ch : lf) {
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    write_bytes(config(), lf);
    const auto from_lf = check_realmlist(client_exe(), "mop");
    write_bytes(config(), crlf);
    const auto from_crlf = check_realmlist(client_exe(), "mop");
    ASSERT_TRUE(from_lf.ok() && from_crlf.ok());
    EXPECT_EQ(*from_lf, *from_crlf);
    ASSERT_TRUE(fix_realmlist(client_exe(), "mop").ok());
    EXPECT_EQ(read_bytes(config()), "SET locale \"deDE\"\n" + kMopLine + "\n" + kMopLine);
}

// The first run already converts the file to its final form: bare line feeds and no trailing line
// feed.
TEST_F(RealmFileTest, FixOnCorrectFileStillRewritesIt) {
    write_bytes(config(), "SET a \"1\"\r\n" + kMopLine + "\r\n");
    ASSERT_TRUE(fix_realmlist(client_exe(), "mop").ok());
    EXPECT_EQ(read_bytes(config()), "SET a \"1\"\n" + kMopLine);

    // Already in its final form: the fix writes the same text again (seen by the modification time, set back
    // to the epoch beforehand).
    const struct timespec epoch[2] = {{0, 0}, {0, 0}};
    // Setting the modification time to the epoch makes any later write visible: if fix_realmlist
    // skipped writing identical text, the time would stay 0.
    ASSERT_EQ(::utimensat(AT_FDCWD, config().c_str(), epoch, 0), 0);
    ASSERT_TRUE(fix_realmlist(client_exe(), "mop").ok());
    EXPECT_EQ(read_bytes(config()), "SET a \"1\"\n" + kMopLine);
    struct stat after {};
    ASSERT_EQ(::stat(config().c_str(), &after), 0);
    EXPECT_NE(after.st_mtim.tv_sec, 0);
}

// The folders leading to the client path do not exist at all. The check must answer "not found"
// without creating anything, whereas fix_realmlist creates the whole chain down to WTF and writes
// a file holding only the portal line, but never the executable itself.
TEST_F(RealmFileTest, NoConfigAndNoWtfDirectory) {
    const fs::path deep = dir_ / "not" / "yet" / "there";
    const std::string client = (deep / "Wow.exe").string();

    const auto check = check_realmlist(client, "mop");
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(to_json_text(*check),
              "{\"found\":false,\"value\":null,\"is_correct\":false,\"expected\":\"" + kMop + "\"}");
    EXPECT_FALSE(fs::exists(dir_ / "not")) << "the check creates nothing";

    ASSERT_TRUE(fix_realmlist(client, "legion").ok());
    EXPECT_TRUE(fs::is_directory(deep / "WTF"));
    EXPECT_EQ(read_bytes(deep / "WTF" / "Config.wtf"), kPortalLine);
    EXPECT_FALSE(fs::exists(deep / "Wow.exe"));
}

// An empty WTF folder counts the same as a missing file; fix_realmlist then writes just the
// profile's line.
TEST_F(RealmFileTest, WtfDirectoryWithoutConfig) {
    fs::create_directories(client_dir() / "WTF");
    const auto check = check_realmlist(client_exe(), "legion");
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(*check, (RealmCheck{false, std::nullopt, false, kLegion}));
    ASSERT_TRUE(fix_realmlist(client_exe(), "legion").ok());
    EXPECT_EQ(read_bytes(config()), kPortalLine);
}

// The working directory is switched to the empty test folder so that anything created relative to
// it would show up in the is_empty check; "/WTF" is checked because "/" must not be treated as a
// client inside the root. The error text is compared verbatim in the library's own language.
TEST_F(RealmFileTest, PathWithoutParentIsRefusedAndCreatesNothing) {
    ScopedCwd cwd(dir_);
    for (const std::string client : {"", "/", "//"}) {
        SCOPED_TRACE("client path: '" + client + "'");
        const auto check = check_realmlist(client, "mop");
        ASSERT_FALSE(check.ok());
        EXPECT_EQ(check.error(), "Ungültiger Client-Pfad");
        const auto fixed = fix_realmlist(client, "legion");
        ASSERT_FALSE(fixed.ok());
        EXPECT_EQ(fixed.error(), "Ungültiger Client-Pfad");
    }
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_FALSE(fs::exists("/WTF"));
}

// A bare file name has an empty parent, so WTF/Config.wtf is resolved against the working
// directory, which ScopedCwd has set to the test folder.
TEST_F(RealmFileTest, BareFileNameUsesTheWorkingDirectory) {
    ScopedCwd cwd(dir_);
    write_bytes(dir_ / "WTF" / "Config.wtf", "SET realmlist \"here.example\"\n");
    const auto check = check_realmlist("Wow.exe", "mop");
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(check->value, "here.example");
    ASSERT_TRUE(fix_realmlist("Wow.exe", "mop").ok());
    EXPECT_EQ(read_bytes(dir_ / "WTF" / "Config.wtf"), kMopLine);
}

// A path naming the client folder itself, with or without a trailing slash, is treated as an
// executable inside dir_, so the file looked at is dir_/WTF/Config.wtf. The correct file inside
// the folder must not make the check answer found. The WTF folder is removed at the start of each
// pass so that the second pass does not find the file written by the first.
TEST_F(RealmFileTest, ClientFolderInsteadOfExecutableLooksBesideIt) {
    fs::create_directories(client_dir());
    write_bytes(config(), kMopLine); // inside the folder: not the one looked at
    for (const std::string& client : {client_dir().string(), client_dir().string() + "/"}) {
        SCOPED_TRACE(client);
        fs::remove_all(dir_ / "WTF");
        const auto check = check_realmlist(client, "mop");
        ASSERT_TRUE(check.ok()) << check.error();
        EXPECT_FALSE(check->found);
        ASSERT_TRUE(fix_realmlist(client, "mop").ok());
        EXPECT_EQ(read_bytes(dir_ / "WTF" / "Config.wtf"), kMopLine);
    }
}

// The invalid bytes sit on the second line after a correct realm line, so the whole file must be
// validated before any judgment, not only the text up to the first match. Both calls fail with the
// same message, and the file keeps its bytes.
TEST_F(RealmFileTest, InvalidUtf8FailsAndTheFileKeepsItsBytes) {
    const struct {
        std::string name;
        std::string bytes;
    } cases[] = {
        {"lone_ff", "\xFF"},
        {"lone_continuation", "\x80"},
        {"overlong_slash", "\xC0\xAF"},
        {"overlong_three_bytes", "\xE0\x80\xAF"},
        {"overlong_four_bytes", "\xF0\x80\x80\xAF"},
        {"surrogate_high", "\xED\xA0\x80"},
        {"surrogate_low", "\xED\xBF\xBF"},
        {"above_10ffff", "\xF4\x90\x80\x80"},
        {"lead_f5", "\xF5\x80\x80\x80"},
        {"truncated_at_end", "\xE2\x82"},
        {"truncated_before_ascii", "\xE2\x82x"},
        {"latin1_umlaut", "SET realmlist \"r\xE4lm\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = kMopLine + "\n" + c.bytes + "\n";
        write_bytes(config(), content);
        const auto check = check_realmlist(client_exe(), "mop");
        ASSERT_FALSE(check.ok());
        EXPECT_EQ(check.error(), "stream did not contain valid UTF-8");
        const auto fixed = fix_realmlist(client_exe(), "mop");
        ASSERT_FALSE(fixed.ok());
        EXPECT_EQ(fixed.error(), "stream did not contain valid UTF-8");
        EXPECT_EQ(read_bytes(config()), content);
    }
}

// Each value is a valid UTF-8 sequence at the first or last code point of an encoding length or
// around the surrogate range; it must be accepted and returned byte for byte as the value.
TEST_F(RealmFileTest, ValidUtf8AtTheEdgesIsAccepted) {
    for (const std::string bytes : {"\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF",
                                    "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        write_bytes(config(), "SET realmlist \"" + bytes + "\"");
        const auto check = check_realmlist(client_exe(), "mop");
        ASSERT_TRUE(check.ok()) << check.error();
        EXPECT_EQ(check->value, bytes);
    }
}

// The read error from the operating system comes through with its text and number. The directory
// must stay empty afterwards, so no temporary file was placed inside it.
TEST_F(RealmFileTest, FolderNamedConfigWtfFailsWithTheReadError) {
    fs::create_directories(config());
    const auto check = check_realmlist(client_exe(), "mop");
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.error(), "Is a directory (os error 21)");
    const auto fixed = fix_realmlist(client_exe(), "mop");
    ASSERT_FALSE(fixed.ok());
    EXPECT_EQ(fixed.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(config()));
    EXPECT_TRUE(fs::is_empty(config()));
}

// For the check, a WTF path that cannot be searched counts as no Config.wtf; fix_realmlist fails
// when it tries to create the folder and leaves the blocking file as it was.
TEST_F(RealmFileTest, FileNamedWtfBlocksTheDirectory) {
    write_bytes(client_dir() / "WTF", "not a folder");
    const auto check = check_realmlist(client_exe(), "mop");
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_FALSE(check->found) << "a path that cannot be examined counts as no file";
    const auto fixed = fix_realmlist(client_exe(), "mop");
    ASSERT_FALSE(fixed.ok());
    EXPECT_EQ(fixed.error(), "File exists (os error 17)");
    EXPECT_EQ(read_bytes(client_dir() / "WTF"), "not a folder");
}

// A file in place of the client folder makes every path below it fail with ENOTDIR, and
// fix_realmlist reports that error.
TEST_F(RealmFileTest, FileInPlaceOfTheClientFolder) {
    write_bytes(client_dir(), "a file");
    const auto fixed = fix_realmlist(client_exe(), "mop");
    ASSERT_FALSE(fixed.ok());
    EXPECT_EQ(fixed.error(), "Not a directory (os error 20)");
}

// Root bypasses permission bits, so the test would see no error and is skipped.
TEST_F(RealmFileTest, AccessRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind root";
    }
    // An unreadable file: the read fails, the file stays as it is.
    write_bytes(config(), kMopLine);
    // No permission bits at all make the open for reading fail in both functions; owner_read is
    // restored afterwards only so that the test itself can read the file back.
    fs::permissions(config(), fs::perms::none);
    const auto check = check_realmlist(client_exe(), "mop");
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.error(), "Permission denied (os error 13)");
    const auto fixed = fix_realmlist(client_exe(), "mop");
    ASSERT_FALSE(fixed.ok());
    EXPECT_EQ(fixed.error(), "Permission denied (os error 13)");
    fs::permissions(config(), fs::perms::owner_read);
    EXPECT_EQ(read_bytes(config()), kMopLine);

    // A WTF folder that cannot be searched: the file cannot be examined, so the check finds nothing.
    fs::permissions(client_dir() / "WTF", fs::perms::none);
    // Without search permission on WTF even the file's metadata cannot be read, which the check
    // treats like a missing file while fix_realmlist fails. Full permissions are restored at the
    // end so that TearDown can remove the folder.
    const auto hidden = check_realmlist(client_exe(), "mop");
    ASSERT_TRUE(hidden.ok()) << hidden.error();
    EXPECT_FALSE(hidden->found);
    const auto blocked = fix_realmlist(client_exe(), "mop");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error(), "Permission denied (os error 13)");
    fs::permissions(client_dir() / "WTF", fs::perms::owner_all);
}

// ---- how the fix writes ----

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
    // Sorting makes the comparison independent of directory order; the tests use it to show that
    // no temporary file is left beside Config.wtf.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
// EXPECT rather than ASSERT is used because the function returns a value; on failure the zeroed
// stat yields 0.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A file size limit for the process (writes past it fail with EFBIG instead of raising SIGXFSZ), lifted again
// when the scope ends.
class ScopedFileSizeLimit {
  public:
    // SIGXFSZ is ignored so that a write past the limit returns EFBIG instead of ending the test
    // process. The hard limit is kept, because a process without privileges could not raise a
    // lowered hard limit again to restore it.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit { bytes, saved_.rlim_max };
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    // The old limit is restored before the signal action, so no write can cross the limit while
    // SIGXFSZ has its default action back.
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_signal_);
    }

  private:
    // The limits and the signal action in force before the guard, put back by the destructor.
    struct rlimit saved_ {};
    void (*saved_signal_)(int) = SIG_DFL;
};

// Sets the process's umask for the scope.
class ScopedUmask {
  public:
    // umask returns the previous mask, which is saved for the destructor to restore.
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;
    ~ScopedUmask() { ::umask(saved_); }

  private:
    mode_t saved_;
};

// The file grows past 12000 bytes so that the new text cannot fit under the 8192-byte limit set
// below; the file itself was written before the limit. Mode 0640 is set to show that the failed
// attempt changes no permission bits either.
TEST_F(RealmFileTest, FixThatCannotBeWrittenLeavesTheOldBytesAndNoTemporaryFile) {
    std::string content = "SET realmlist \"old.example\"\n";
    for (int i = 0; content.size() < 12000; ++i) {
        content += "SET setting" + std::to_string(i) + " \"" + std::to_string(i * 7) + "\"\n";
    }
    write_bytes(config(), content);
    ::chmod(config().c_str(), 0640);
    // The error is copied out while the limit is in force, and checked after the scope ends, so
    // that the limit is lifted before any assertion could end the test.
    std::string error;
    {
        ScopedFileSizeLimit limit(8192);
        const auto fixed = fix_realmlist(client_exe(), "mop");
        ASSERT_FALSE(fixed.ok());
        error = fixed.error();
    }
    EXPECT_EQ(error, "File too large (os error 27)");
    const std::string after = read_bytes(config());
    EXPECT_EQ(after.size(), content.size());
    EXPECT_TRUE(after == content) << "the file keeps its old bytes";
    EXPECT_EQ(mode_of(config()), 0640u);
    EXPECT_EQ(names_in(config().parent_path()), std::vector<std::string>{"Config.wtf"});

    // With the limit gone the same fix goes through.
    ASSERT_TRUE(fix_realmlist(client_exe(), "mop").ok());
    // Only the start is compared: the realm line has been replaced and the first setting line
    // follows unchanged.
    EXPECT_TRUE(read_bytes(config()).starts_with(kMopLine + "\nSET setting0 \"0\"\n"));
}

// The modes include execute bits and an unusual 0604, so the result must carry the exact old bits
// rather than a default; the folder is writable in each pass.
TEST_F(RealmFileTest, FixKeepsThePermissionBitsOfTheFile) {
    for (const mode_t mode : {0600, 0640, 0644, 0664, 0660, 0755, 0604}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        write_bytes(config(), "SET realmlist \"old.example\"\n");
        ASSERT_EQ(::chmod(config().c_str(), mode), 0);
        ASSERT_TRUE(fix_realmlist(client_exe(), "mop").ok());
        EXPECT_EQ(read_bytes(config()), kMopLine);
        EXPECT_EQ(mode_of(config()), mode);
        EXPECT_EQ(names_in(config().parent_path()), std::vector<std::string>{"Config.wtf"});
    }
}

// The client folder is removed in each pass so that fix_realmlist must create the file; its mode
// is 0666 with the umask bits cleared, as with umask 022 giving 0644. The umask guard is declared
// inside the loop and is restored at the end of each pass.
TEST_F(RealmFileTest, NewFileIsCreatedWithTheUmaskApplied) {
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}, {0, 0666}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.umask);
        fs::remove_all(client_dir());
        ScopedUmask mask(c.umask);
        ASSERT_TRUE(fix_realmlist(client_exe(), "legion").ok());
        EXPECT_EQ(read_bytes(config()), kPortalLine);
        EXPECT_EQ(mode_of(config()), c.mode);
    }
}

// The folder stays writable here, yet fix_realmlist must not replace a file the user may not
// write, so the bytes, the mode 0444 and the folder listing all remain as they were.
TEST_F(RealmFileTest, ReadOnlyFileIsRefusedAndKeptAsItIs) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind root";
    }
    write_bytes(config(), "SET realmlist \"old.example\"\n");
    ASSERT_EQ(::chmod(config().c_str(), 0444), 0);
    const auto fixed = fix_realmlist(client_exe(), "mop");
    ASSERT_FALSE(fixed.ok());
    EXPECT_EQ(fixed.error(), "Permission denied (os error 13)");
    EXPECT_EQ(read_bytes(config()), "SET realmlist \"old.example\"\n");
    EXPECT_EQ(mode_of(config()), 0444u);
    EXPECT_EQ(names_in(config().parent_path()), std::vector<std::string>{"Config.wtf"});
}

// ---- a folder that refuses new files ----

// The unprivileged user the permission cases run as when the tests run as root (root ignores permissions).
constexpr uid_t kTestUid = 65534;
// The group paired with kTestUid; both ids are used only when the tests run as root, since only
// root can switch to them or give files to them.
constexpr gid_t kTestGid = 65534;

// A user and group pair for chown and for the identity a child takes on.
struct Owner {
    uid_t uid;
    gid_t gid;
};

// The user the fix runs as in fix_as_test_user, and another one (root) when the tests run as root.
Owner test_user() {
    // Without root nothing can be dropped, so the current effective user and group stand in; every
    // permission case then runs as the test process itself.
    return ::geteuid() == 0 ? Owner{kTestUid, kTestGid} : Owner{::geteuid(), ::getegid()};
}
const Owner kOtherUser{0, 0};

// How long a child of in_child may take before SIGALRM ends it, so that a call that blocks fails its test
// instead of hanging the run.
constexpr unsigned kChildSeconds = 30;

// Runs `body` in a child process, as test_user() when `as_test_user`, and answers what it answered, or how
// the child ended when it did not answer ("killed by signal N").
std::string in_child(const std::function<std::string()>& body, bool as_test_user) {
    // The pipe must exist before the fork so that both processes share it; the answer travels
    // through it because the child's memory is its own.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return "the test cannot make a pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::alarm(kChildSeconds);
        // This text stays the answer if any step of dropping privileges fails, so the body never
        // runs with the wrong identity.
        std::string answer = "the child cannot become the test user";
        const Owner user = test_user();
        // The supplementary groups and the group are dropped before the user, since after setuid
        // the process could no longer change them. Without as_test_user, or when not running as
        // root, the body runs as the current user.
        if (!as_test_user || ::geteuid() != 0 ||
            (::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0)) {
            answer = body();
        }
        // A partial write counts as failure. _exit skips atexit handlers and stream flushes that
        // the child would otherwise repeat from the parent's copied state.
        const bool sent =
            ::write(pipe_fds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    // The parent's write end is closed before reading, so read returns 0 once the child exits and
    // closes its own end.
    std::string answer;
    char buffer[512];
    // Reading continues until end of file; EINTR is retried, and any other error ends the loop. A
    // negative count is clamped to 0 before appending.
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno != EINTR) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    // A failed fork is detected only here; by then the read above has already returned at once,
    // because the parent closed the only write end.
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return "the child did not answer";
    }
    // An alarm or a kill shows up as "killed by signal N", which tests compare against.
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    // A child that exits non-zero or sends nothing gets the same generic text as a failed wait.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) {
        return "the child did not answer";
    }
    return answer;
}

// fix_realmlist in a child process that runs as test_user(), under a file size limit when one is given
// (writes past it then fail with EFBIG). Nothing on success, else the fix's error text or how the child
// ended.
std::optional<std::string> fix_as_test_user(const std::string& client_exe,
                                            std::optional<rlim_t> file_size_limit = std::nullopt) {
    // The "+" and "-" markers let the parent tell success apart from an error text and from
    // in_child's own failure messages, which carry neither mark.
    const std::string answer = in_child(
        [&] {
            if (file_size_limit) {
                std::signal(SIGXFSZ, SIG_IGN);
                // The limit is set only in the child, so the test process never loses room; the
                // soft and hard values are both lowered, which even a process without privileges
                // may do.
                const struct rlimit limit { *file_size_limit, *file_size_limit };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            const auto fixed = fix_realmlist(client_exe, "mop");
            return fixed.ok() ? std::string("+") : "-" + fixed.error();
        },
        true);
    if (answer == "+") {
        return std::nullopt;
    }
    // Answers without the "-" mark come from in_child itself and are passed on as they are.
    return answer.starts_with("-") ? answer.substr(1) : answer;
}

// Gives `path` an owner and permission bits.
void own(const fs::path& path, Owner owner, mode_t mode) {
    // chown is attempted only as root, because without privileges a change of owner fails; in that
    // case the files already belong to the test user, and only the mode is set.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), owner.uid, owner.gid), 0) << path;
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Config.wtf that can be written in a WTF folder where no new file can take its place (the folder is not
// writable, or it is sticky and the file is another user's): the fix writes the file in place. A file that
// cannot be written either stays refused.
TEST_F(RealmFileTest, WritableConfigInAFolderThatRefusesNewFiles) {
    const struct {
        std::string name;
        bool other_owner; // the folder and the file belong to another user than the one fixing
        mode_t folder_mode;
        mode_t file_mode;
        std::string old_host; // shorter and longer than the new host, so that the file grows and shrinks
        std::optional<std::string> error;
    } cases[] = {
        {"own file in a read-only folder", false, 0555, 0644, "logon.a-much-longer-old-host.example", {}},
        {"own file in a read-only folder, growing", false, 0555, 0600, "a.example", {}},
        {"another user's open file in their folder", true, 0755, 0666, "a.example", {}},
        {"another user's open file in a sticky folder", true, 01777, 0666, "a.example", {}},
        {"own read-only file in a read-only folder", false, 0555, 0444, "a.example",
         "Permission denied (os error 13)"},
        {"another user's file in their folder", true, 0755, 0644, "a.example",
         "Permission denied (os error 13)"},
        {"own read-only file in its writable folder", false, 0755, 0444, "a.example",
         "Permission denied (os error 13)"},
    };
    // mkdtemp creates the folder with mode 0700, which would stop a child running as another user
    // from reaching anything below it.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const fs::path folder = config().parent_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root, files cannot be given to another user, so these cases are skipped and the
        // skip is printed.
        if (c.other_owner && ::geteuid() != 0) {
            std::cout << "skipped: " << c.name << " (needs root to give the files to another user)\n";
            continue;
        }
        const Owner owner = c.other_owner ? kOtherUser : test_user();
        // CRLF line ends and trailing blanks on a later line show, in the expectation below, that
        // a rewrite in place converts the line ends yet keeps the blanks of other lines.
        const std::string content =
            "SET locale \"deDE\"\r\nSET realmlist \"" + c.old_host + "\"\r\n  SET accountName \"Ab\" \r\n";
        write_bytes(config(), content);
        own(config(), owner, c.file_mode);
        // The folder is made read-only after the file is prepared; writing its permission bits on
        // the file does not need write access to the folder.
        own(folder, owner, c.folder_mode);

        const auto error = fix_as_test_user(client_exe());
        // The folder refuses new files in every case, so success can only come from writing the
        // existing file in place; the owner, the mode and the single folder entry checked below
        // confirm that no replacement file took its place.
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(read_bytes(config()),
                  c.error ? content : "SET locale \"deDE\"\n" + kMopLine + "\n  SET accountName \"Ab\" ");
        struct stat info {};
        ASSERT_EQ(::stat(config().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.file_mode);
        EXPECT_EQ(info.st_uid, owner.uid);
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"Config.wtf"});
        // Write access is restored so that the file can be removed and the next case can start
        // with a fresh one.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        fs::remove(config());
    }
}

// Written in place, a text that does not fit (here past a file size limit) fails before a byte of the old
// text changes, and no temporary file is left.
TEST_F(RealmFileTest, InPlaceFixThatCannotBeWrittenLeavesTheOldBytes) {
    // The file is larger than the limit while the new text is almost as long, so writing it in
    // place must fail; the read-only folder rules out any path except writing in place.
    std::string content = "SET realmlist \"old.example\"\n";
    for (int i = 0; content.size() < 12000; ++i) {
        content += "SET setting" + std::to_string(i) + " \"" + std::to_string(i * 7) + "\"\n";
    }
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const fs::path folder = config().parent_path();
    write_bytes(config(), content);
    own(config(), test_user(), 0640);
    own(folder, test_user(), 0555);

    // The limit applies only inside the child, so the reads below see the file at its full size.
    EXPECT_EQ(fix_as_test_user(client_exe(), 8192), "File too large (os error 27)");
    const std::string after = read_bytes(config());
    EXPECT_EQ(after.size(), content.size());
    EXPECT_TRUE(after == content) << "the file keeps its old bytes";
    EXPECT_EQ(mode_of(config()), 0640u);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"Config.wtf"});

    // With the limit gone the same fix goes through.
    EXPECT_EQ(fix_as_test_user(client_exe()), std::nullopt);
    EXPECT_TRUE(read_bytes(config()).starts_with(kMopLine + "\nSET setting0 \"0\"\n"));
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}

// A client folder on a full disk, a tmpfs of 64 KiB mounted where this process may mount one, as the fix sees
// it at `client` (the tmpfs, or a FUSE file system that mirrors it; the test writes through it too, since the
// mount's cache would not see writes below it). The WTF folder is read-only and the new text needs one block
// more than the old one: the fix fails with the lack of room and leaves the old bytes; with room again it
// goes through.
void expect_full_disk_keeps_old_bytes(const fs::path& client) {
    // The config fills exactly one 4096-byte page, and the filler takes the rest of the 64 KiB
    // tmpfs, so the one extra page the longer text needs cannot be had.
    const fs::path folder = client / "WTF";
    const fs::path config = folder / "Config.wtf";
    std::string content = "SET realmlist \"a.example\"\nSET accountName \"";
    // 4095 minus the length so far gives the count of x characters, and the closing quote brings
    // the total to exactly 4096.
    content += std::string(4095 - content.size(), 'x') + "\"";
    ASSERT_EQ(content.size(), 4096u); // one page; the fix writes a longer host
    write_bytes(config, content);
    {
        // Up to 32 blocks of 4096 bytes are attempted, more than the tmpfs holds.
        std::ofstream filler(client / "filler", std::ios::binary);
        const std::string block(4096, '.');
        // The condition does all the work: the loop stops at the first failed write or flush,
        // which means the disk is full.
        for (int i = 0; i < 32 && filler.write(block.data(), block.size()) && filler.flush(); ++i) {
        }
    }
    // Ownership and modes are set after the disk is filled, since changing metadata needs no free
    // data blocks.
    own(config, test_user(), 0644);
    own(folder, test_user(), 0555);
    const std::string client_exe = (client / "Wow.exe").string();

    // The failure must be the lack of room, and the old page must be untouched; the folder listing
    // shows that no half-written file was left.
    EXPECT_EQ(fix_as_test_user(client_exe), "No space left on device (os error 28)");
    EXPECT_TRUE(read_bytes(config) == content) << "the file keeps its old bytes";
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"Config.wtf"});

    // Removing the filler frees room, and the same call then succeeds.
    fs::remove(client / "filler");
    EXPECT_EQ(fix_as_test_user(client_exe), std::nullopt);
    EXPECT_TRUE(read_bytes(config).starts_with(kMopLine + "\nSET accountName \"xxx"));
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}

TEST_F(RealmFileTest, InPlaceFixOnAFullDiskLeavesTheOldBytes) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    fs::create_directories(client_dir());
    // The tmpfs is mounted over the client folder, and a process that may not mount skips the test
    // with the reason given.
    const auto disk = qh_test::TestMount::tmpfs(client_dir(), 64 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason();
    }
    // The root of the new mount has its own mode, so the other user's access is granted again
    // after mounting.
    ASSERT_EQ(::chmod(client_dir().c_str(), 0755), 0);
    expect_full_disk_keeps_old_bytes(client_dir());
}

// The same where the file system allocates nothing ahead (bindfs, a FUSE file system, over the tmpfs).
TEST_F(RealmFileTest, InPlaceFixOnAFullDiskWithoutAllocationAheadLeavesTheOldBytes) {
    // The tmpfs is mounted at disk and bindfs mirrors it at seen; fix_realmlist and every read and
    // write of the test go through seen.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const fs::path disk = dir_ / "disk";
    const fs::path seen = dir_ / "seen";
    fs::create_directories(disk);
    fs::create_directories(seen);
    const auto tmpfs = qh_test::TestMount::tmpfs(disk, 64 * 1024);
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << tmpfs.reason();
    }
    ASSERT_EQ(::chmod(disk.c_str(), 0755), 0);
    const auto fuse = qh_test::TestMount::bindfs(disk, seen, true);
    if (!fuse.mounted()) {
        GTEST_SKIP() << fuse.reason();
    }
    expect_full_disk_keeps_old_bytes(seen);
}

// A writable Config.wtf in a read-only WTF folder on a file system that allocates nothing ahead (bindfs, a
// FUSE file system, over the test's folder) is written in place all the same: shorter, longer (past a page)
// or as it was.
TEST_F(RealmFileTest, InPlaceFixWithoutAllocationAhead) {
    // The settings push the file past 6000 bytes, so in the second case the text to write spans
    // more than one 4 KiB page.
    std::string settings;
    for (int i = 0; settings.size() < 6000; ++i) {
        settings += "\nSET setting" + std::to_string(i) + " \"" + std::to_string(i * 7) + "\"";
    }
    const struct {
        std::string name;
        std::string content;
        std::string fixed;
    } cases[] = {
        {"a shorter line", "SET locale \"deDE\"\nSET realmlist \"logon.a-much-longer-old-host.example\"",
         "SET locale \"deDE\"\n" + kMopLine},
        {"a file over 4 KiB", "SET realmlist \"a.example\"" + settings, kMopLine + settings},
        {"a file already right", kMopLine + "\nSET locale \"deDE\"", kMopLine + "\nSET locale \"deDE\""},
    };
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const fs::path disk = dir_ / "disk";
    const fs::path seen = dir_ / "seen";
    const fs::path folder = disk / "Client" / "WTF";
    fs::create_directories(folder);
    fs::create_directories(seen);
    const auto fuse = qh_test::TestMount::bindfs(disk, seen, true);
    if (!fuse.mounted()) {
        GTEST_SKIP() << fuse.reason();
    }
    // Written and read through the mount, whose cache would not see writes to the folder below.
    const fs::path seen_folder = seen / "Client" / "WTF";
    // Each case starts with a writable folder so that write_bytes can replace the file, then makes
    // the folder read-only, so fix_realmlist can only write in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(seen_folder.c_str(), 0755), 0);
        write_bytes(seen_folder / "Config.wtf", c.content);
        own(seen_folder / "Config.wtf", test_user(), 0644);
        own(seen_folder, test_user(), 0555);

        EXPECT_EQ(fix_as_test_user((seen / "Client" / "Wow.exe").string()), std::nullopt);
        EXPECT_EQ(read_bytes(seen_folder / "Config.wtf"), c.fixed);
        EXPECT_EQ(mode_of(seen_folder / "Config.wtf"), 0644u);
        EXPECT_EQ(names_in(seen_folder), std::vector<std::string>{"Config.wtf"});
    }
    ASSERT_EQ(::chmod(seen_folder.c_str(), 0755), 0);
}

// A kill once the room for the new text is reserved, before the first byte is written, leaves the file as it
// was: the reservation changes neither its length nor its bytes.
TEST_F(RealmFileTest, InPlaceFixKilledAfterTheReservationLeavesTheOldText) {
    // One old host is shorter and one longer than the written host, so the reservation both grows
    // and shrinks the file.
    const struct {
        std::string name;
        std::string old_host;
    } cases[] = {
        {"growing", "a.example"},
        {"shrinking", "logon.a-much-longer-old-host.example"},
    };
    // The temporary folder is opened to others so that the child running as the test user can
    // reach the files.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const fs::path folder = config().parent_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = "SET locale \"deDE\"\nSET realmlist \"" + c.old_host + "\"\n";
        write_bytes(config(), content);
        own(config(), test_user(), 0644);
        own(folder, test_user(), 0555);

        const std::string answer = in_child(
            [&] {
                // The hook is set only in the child after the fork, so the test process never sees
                // it; the kill lands once room is reserved, before the first byte changes.
                shell::after_in_place_reservation_for_tests = [] { ::raise(SIGKILL); };
                const auto fixed = fix_realmlist(client_exe(), "mop");
                return "the fix ended: " + (fixed.ok() ? std::string("done") : fixed.error());
            },
            true);
        // Signal 9 proves that the hook fired, since a fix that finished or failed would have sent
        // its own answer.
        EXPECT_EQ(answer, "killed by signal 9");
        EXPECT_EQ(read_bytes(config()), content);
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"Config.wtf"});

        // A later normal run must still succeed on the file that the killed run left.
        EXPECT_EQ(fix_as_test_user(client_exe()), std::nullopt);
        EXPECT_EQ(read_bytes(config()), "SET locale \"deDE\"\n" + kMopLine);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
}

// Config.wtf that is itself a mount point (a file mounted over it) cannot be renamed over: the fix writes the
// mounted file in place.
TEST_F(RealmFileTest, ConfigThatIsAMountPointIsWrittenInPlace) {
    // The empty Config.wtf serves as the mount target; the bind mount puts Mounted.wtf over it,
    // and renaming onto a mount point fails.
    const fs::path mounted = dir_ / "Mounted.wtf";
    write_bytes(mounted, "SET realmlist \"old.example\"\nSET locale \"deDE\"\n");
    write_bytes(config(), "");
    if (::mount(mounted.c_str(), config().c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "this process cannot mount a file: " << std::strerror(errno);
    }
    const auto fixed = fix_realmlist(client_exe(), "mop");
    // Reading through both paths before unmounting shows that the mount was still in place after
    // the call; the unmount comes before the assertions, so a failing assertion cannot leave the
    // mount behind.
    const bool still_mounted = read_bytes(config()) == read_bytes(mounted);
    ::umount2(config().c_str(), MNT_DETACH);
    ASSERT_TRUE(fixed.ok()) << fixed.error();
    EXPECT_TRUE(still_mounted);
    EXPECT_EQ(read_bytes(mounted), kMopLine + "\nSET locale \"deDE\"");
    EXPECT_EQ(names_in(config().parent_path()), std::vector<std::string>{"Config.wtf"});
}

// Config.wtf as a symbolic link: the fix rewrites the file at the end of the links and the links stay.
TEST_F(RealmFileTest, LinkedConfigWtfRewritesTheFileTheLinkNames) {
    // Relative links are resolved from the link's own folder: from Client/WTF, "../../Shared"
    // leads to dir_/Shared. The chain passes through Middle.wtf, and the dangling case names a
    // file that does not exist yet, which fix_realmlist must create at the link's target.
    const fs::path shared = dir_ / "Shared";
    const struct {
        std::string name;
        std::vector<std::pair<fs::path, fs::path>> links; // link, what it names (in order of creation)
        fs::path file;                                    // the file at the end
        bool file_exists;
    } cases[] = {
        {"relative", {{"WTF/Config.wtf", "../../Shared/Config.wtf"}}, shared / "Config.wtf", true},
        {"absolute", {{"WTF/Config.wtf", shared / "Config.wtf"}}, shared / "Config.wtf", true},
        {"chain",
         {{"WTF/Middle.wtf", shared / "Config.wtf"}, {"WTF/Config.wtf", "Middle.wtf"}},
         shared / "Config.wtf",
         true},
        {"dangling", {{"WTF/Config.wtf", shared / "New.wtf"}}, shared / "New.wtf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(client_dir());
        fs::remove_all(shared);
        fs::create_directories(client_dir() / "WTF");
        fs::create_directories(shared);
        if (c.file_exists) {
            // CRLF content makes a rewrite visible even if the host had already been correct.
            write_bytes(c.file, "SET locale \"deDE\"\r\nSET realmlist \"old.example\"\r\n");
            ASSERT_EQ(::chmod(c.file.c_str(), 0640), 0);
        }
        for (const auto& [link, target] : c.links) {
            fs::create_symlink(target, client_dir() / link);
        }

        ASSERT_TRUE(fix_realmlist(client_exe(), "mop").ok());
        for (const auto& [link, target] : c.links) {
            ASSERT_TRUE(fs::is_symlink(client_dir() / link)) << link;
            EXPECT_EQ(fs::read_symlink(client_dir() / link), target);
        }
        // An existing file keeps its other line and its 0640 mode; a file that was created
        // contains only the realm line.
        EXPECT_EQ(read_bytes(c.file), c.file_exists ? "SET locale \"deDE\"\n" + kMopLine : kMopLine);
        if (c.file_exists) {
            EXPECT_EQ(mode_of(c.file), 0640u);
        }
        // Exactly one entry must remain in Shared, so no temporary file is left beside the target.
        EXPECT_EQ(names_in(shared), std::vector<std::string>{c.file.filename().string()});
        const auto check = check_realmlist(client_exe(), "mop");
        ASSERT_TRUE(check.ok()) << check.error();
        EXPECT_TRUE(check->is_correct);
    }
}

// ---- what the fix leaves around the file ----

// Temporary files that fixes ended by a kill left beside Config.wtf (or beside the file a link names) go with
// the next fix; the check leaves them, and other files and folders stay.
TEST_F(RealmFileTest, FixRemovesTheTemporaryFilesOfEarlierFixes) {
    // Only regular files named ".Config.wtf.tmp-" plus a suffix, beside the file actually written,
    // are cleaned up. A folder with such a name, the temporary file of another name and
    // Config.wtf.bak are left.
    const fs::path folder = config().parent_path();
    const fs::path shared = dir_ / "Shared";
    const struct {
        std::string name;
        bool linked; // Config.wtf is a link to Shared/Config.wtf
    } cases[] = {{"beside the file", false}, {"beside the file a link names", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(client_dir());
        fs::remove_all(shared);
        fs::create_directories(folder);
        fs::create_directories(shared);
        const fs::path file = c.linked ? shared / "Config.wtf" : config();
        write_bytes(file, "SET realmlist \"old.example\"\n");
        if (c.linked) {
            fs::create_symlink(file, config());
        }
        const fs::path left = file.parent_path();
        // One leftover has half a line, one is empty, so cleanup does not depend on content.
        write_bytes(left / ".Config.wtf.tmp-AbC123", "SET realmlist \"half");
        write_bytes(left / ".Config.wtf.tmp-zzzzzz", "");
        fs::create_directories(left / ".Config.wtf.tmp-folder");
        write_bytes(left / ".Other.wtf.tmp-123456", "other");
        write_bytes(left / "Config.wtf.bak", "kept");
        const std::vector<std::string> all = names_in(left);

        // The folder listing is taken before the check and compared after it: the check must not
        // clean up.
        ASSERT_TRUE(check_realmlist(client_exe(), "mop").ok());
        EXPECT_EQ(names_in(left), all) << "the check must not touch the folder";
        ASSERT_TRUE(fix_realmlist(client_exe(), "mop").ok());
        EXPECT_EQ(read_bytes(file), kMopLine);
        EXPECT_EQ(names_in(left), (std::vector<std::string>{".Config.wtf.tmp-folder", ".Other.wtf.tmp-123456",
                                                            "Config.wtf", "Config.wtf.bak"}));
    }
}

// A file that a new file in its place would change: one of another owner than the user fixing it (a shared
// installation), one with a second hard link, one of a group the user is not in. The fix keeps its owner,
// group and links (it writes such a file in place); a group the process may give stays too.
TEST_F(RealmFileTest, FixKeepsTheOwnerTheGroupAndTheLinksOfTheFile) {
    // same_file tells whether the inode stays: writing in place keeps it, while a replacement by a
    // new file gives a new one. In the last case root runs the call, so the file may be replaced
    // as long as the owner and group are set back.
    const struct {
        std::string name;
        bool needs_root;   // to give the file to another user or group
        bool as_test_user; // the fix runs as test_user(), else as this process
        Owner file_owner;
        mode_t file_mode;
        Owner folder_owner;
        mode_t folder_mode;
        bool second_link; // dir_/Backup.wtf is a second hard link of Config.wtf
        bool same_file;   // Config.wtf is the same file (inode) afterwards
    } cases[] = {
        {"another user's writable file in a folder open to all", true, true, kOtherUser, 0666, kOtherUser,
         0777, false, true},
        {"own file with a second link", false, true, test_user(), 0644, test_user(), 0755, true, true},
        {"own file of a group the user is not in",
         true,
         true,
         {kTestUid, 0},
         0664,
         test_user(),
         0755,
         false,
         true},
        {"own file of another group that the process may give",
         true,
         false,
         {0, kTestGid},
         0640,
         kOtherUser,
         0755,
         false,
         false},
    };
    // The temporary folder is opened to others so that the child running as the test user can
    // reach the files.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const fs::path folder = config().parent_path();
    const fs::path backup = dir_ / "Backup.wtf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) {
            std::cout << "skipped: " << c.name << " (needs root to give the file to another user or group)\n";
            continue;
        }
        fs::remove_all(client_dir());
        // The backup link of an earlier pass is removed so that the link count starts fresh.
        fs::remove(backup);
        write_bytes(config(), "SET locale \"deDE\"\nSET realmlist \"a.example\"\n");
        // chown runs only as root; otherwise the file keeps the test process's own owner, which
        // matches what the cases that need no root expect.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(config().c_str(), c.file_owner.uid, c.file_owner.gid), 0);
        }
        ASSERT_EQ(::chmod(config().c_str(), c.file_mode), 0);
        own(folder, c.folder_owner, c.folder_mode);
        if (c.second_link) {
            // The second hard link raises st_nlink to 2; replacing the file would split the two
            // names, so the backup must show the new text too.
            ASSERT_EQ(::link(config().c_str(), backup.c_str()), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(config().c_str(), &before), 0);

        if (c.as_test_user) {
            EXPECT_EQ(fix_as_test_user(client_exe()), std::nullopt);
        } else {
            const auto fixed = fix_realmlist(client_exe(), "mop");
            EXPECT_TRUE(fixed.ok()) << fixed.error();
        }
        const std::string fixed_text = "SET locale \"deDE\"\n" + kMopLine;
        EXPECT_EQ(read_bytes(config()), fixed_text);
        struct stat after {};
        ASSERT_EQ(::stat(config().c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode & 07777, c.file_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        // The inode comparison separates writing in place (same inode) from replacement (new
        // inode) for each case.
        EXPECT_EQ(after.st_ino == before.st_ino, c.same_file);
        if (c.second_link) {
            EXPECT_EQ(read_bytes(backup), fixed_text);
        }
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"Config.wtf"});
        // Write access is restored so that the next case can remove the client folder.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
}

// ---- a Config.wtf that is no regular file ----

// A FIFO that nothing writes to, a socket or a device at the place of Config.wtf is refused at once by the
// check and the fix, as an unreadable file is, and stays as it is. Both run in a child that an alarm ends,
// so that a call that blocks fails the test rather than hanging it.
TEST_F(RealmFileTest, ConfigThatIsNoRegularFileIsRefusedAtOnce) {
    // Each case makes a different kind of special file at the place of Config.wtf.
    const struct {
        std::string name;
        mode_t type;
    } cases[] = {{"a FIFO", S_IFIFO}, {"a socket", S_IFSOCK}, {"a character device", S_IFCHR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(client_dir());
        fs::create_directories(config().parent_path());
        int made = -1;
        // A socket file can only be made by binding a Unix socket to the path; the socket stays
        // open until the child is done.
        if (c.type == S_IFSOCK) {
            made = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(made, 0);
            struct sockaddr_un address {};
            address.sun_family = AF_UNIX;
            // The strict less-than leaves room for the terminating NUL that strcpy writes.
            ASSERT_LT(config().string().size(), sizeof address.sun_path);
            std::strcpy(address.sun_path, config().c_str());
            ASSERT_EQ(::bind(made, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        } else if (::mknod(config().c_str(), c.type | 0666, c.type == S_IFCHR ? ::makedev(1, 3) : 0) != 0) {
            std::cout << "skipped: " << c.name << " (" << std::strerror(errno) << ")\n";
            continue;
        }

        // Both calls run in one child under the alarm, so that a blocking open of the FIFO with no
        // writer ends as a signal rather than hanging; the child keeps the current user.
        const std::string answer = in_child(
            [&] {
                const auto check = check_realmlist(client_exe(), "mop");
                const auto fixed = fix_realmlist(client_exe(), "mop");
                return (check.ok() ? std::string("checked") : check.error()) + " | " +
                       (fixed.ok() ? std::string("fixed") : fixed.error());
            },
            false);
        if (made >= 0) {
            ::close(made);
        }
        // Both functions report the same refusal as for an unreadable file, so neither opens the
        // special file for use.
        EXPECT_EQ(answer, "Permission denied (os error 13) | Permission denied (os error 13)");
        struct stat info {};
        // lstat reports the entry itself, confirming that the special file was neither replaced
        // nor removed.
        ASSERT_EQ(::lstat(config().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
        EXPECT_EQ(names_in(config().parent_path()), std::vector<std::string>{"Config.wtf"});
    }
}

} // namespace
