// The manifest reader as one table of documents and outcomes: valid, invalid and hostile input.
#include "src/downloader/manifest.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using quintara::downloader::Manifest;
using quintara::downloader::parse_manifest;

// One row of the table: the label printed when the row fails, the raw text handed to
// parse_manifest, and the Manifest it must yield.
struct Case {
    std::string name;
    std::string document;
    std::optional<Manifest> expected; // none: the document fails
};

// The aggregate order is total bytes, base URL, archive name, parts. It matches the key order of
// three_parts_json and the positions the array form uses. 3145728 is 3 × 1048576.
const Manifest three_parts{
    3145728, "http://files.example/c/", "c.7z.001", {"c.7z.001", "c.7z.002", "c.7z.003"}};
// The text form of three_parts. Several rows take substr(1) to drop its opening brace, then put
// their own keys in front of the known ones.
const std::string three_parts_json = R"({"totalBytes":3145728,"baseUrl":"http://files.example/c/",)"
                                     R"("archive":"c.7z.001","parts":["c.7z.001","c.7z.002","c.7z.003"]})";

// Builds a minimal valid document in which only the totalBytes text varies, so a failing row can
// only fail because of the total. For example, with_total("1e3") gives
// {"totalBytes":1e3,"baseUrl":"","archive":"a","parts":[]}.
std::string with_total(const std::string& total) {
    return R"({"totalBytes":)" + total + R"(,"baseUrl":"","archive":"a","parts":[]})";
}

// The table is rebuilt on each call and holds several megabytes of bracket text, so it is built
// once per test run.
std::vector<Case> cases() {
    // A million opening brackets followed by a million closing ones: two million characters of
    // well-formed nesting. The reader has to skip this under a key it ignores and still accept the
    // document.
    std::string deep_unknown;
    for (int i = 0; i < 1000000; ++i) {
        deep_unknown += '[';
    }
    for (int i = 0; i < 1000000; ++i) {
        deep_unknown += ']';
    }
    // Two hundred thousand brackets that are never closed. The document ends inside them, so the
    // reader must reach the end and fail.
    std::string deep_open(200000, '[');
    // Rules pinned by the rows below: known keys must appear exactly once, even with equal values,
    // while an unknown key may repeat. Keys are compared after escapes are decoded and are
    // case-sensitive. The total must be a plain unsigned integer without sign, fraction, exponent
    // or leading zero. 18446744073709551615 (2^64 − 1) is the largest accepted, and one more
    // fails. The array form takes exactly four elements in fixed order. A byte-order mark, a form
    // feed, comments or anything after the document, even one NUL byte, fail.
    return {
        // valid
        {"plain object", three_parts_json, three_parts},
        {"no parts", R"({"totalBytes":0,"baseUrl":"","archive":"a.7z","parts":[]})",
         Manifest{0, "", "a.7z", {}}},
        {"other order with a nested unknown key",
         R"({"parts":["c.7z.001","c.7z.002","c.7z.003"],"extra":{"a":[1,{"b":null}],"c":"}"},)"
         R"("archive":"c.7z.001","baseUrl":"http://files.example/c/","totalBytes":3145728})",
         three_parts},
        {"unknown keys of every kind",
         R"({"n":-1.5e-3,"t":true,"f":false,"z":null,"s":"x\u00e9\"","a":[],"o":{},)" +
             three_parts_json.substr(1),
         three_parts},
        {"whitespace around and inside",
         " \t\r\n" + std::string(R"({ "totalBytes" : 5 , "baseUrl" : "b" ,
            "archive" : "a" , "parts" : [ "p" ] })") +
             "\n\r\t ",
         Manifest{5, "b", "a", {"p"}}},
        {"array form", R"([1000,"","a",["a"]])", Manifest{1000, "", "a", {"a"}}},
        {"largest total", with_total("18446744073709551615"), Manifest{18446744073709551615ull, "", "a", {}}},
        {"escapes decoded",
         R"({"totalBytes":1,"baseUrl":"h\/\u0041","archive":"\ud83d\ude00","parts":["q\"\\"]})",
         Manifest{1, "h/A", "\xF0\x9F\x98\x80", {"q\"\\"}}},
        {"escaped key matches", R"({"total\u0042ytes":7,"baseUrl":"","archive":"a","parts":[]})",
         Manifest{7, "", "a", {}}},
        {"a repeated part name", R"({"totalBytes":2,"baseUrl":"","archive":"a","parts":["a","a"]})",
         Manifest{2, "", "a", {"a", "a"}}},
        {"an unknown key twice", R"({"x":1,"x":2,"totalBytes":1,"baseUrl":"","archive":"a","parts":[]})",
         Manifest{1, "", "a", {}}},
        {"deep value under an unknown key", R"({"deep":)" + deep_unknown + "," + three_parts_json.substr(1),
         three_parts},
        // well-formed JSON, though no double holds these numbers
        {"numbers beyond any double under unknown keys",
         R"({"big":1e999,"small":-1e-999,"long":)" + std::string(400, '9') + "," + three_parts_json.substr(1),
         three_parts},
        // invalid
        {"empty body", "", std::nullopt},
        {"only whitespace", "  \n", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF" + three_parts_json, std::nullopt},
        {"a string", R"("manifest")", std::nullopt},
        {"a number", "5", std::nullopt},
        {"true", "true", std::nullopt},
        {"null", "null", std::nullopt},
        {"total as exponent", with_total("1e3"), std::nullopt},
        {"total with fraction", with_total("1000.0"), std::nullopt},
        {"negative total", with_total("-1"), std::nullopt},
        {"negative zero", with_total("-0"), std::nullopt},
        {"total as string", with_total(R"("1000")"), std::nullopt},
        {"total null", with_total("null"), std::nullopt},
        {"total too large", with_total("18446744073709551616"), std::nullopt},
        {"total far too large", with_total("99999999999999999999999"), std::nullopt},
        {"leading zero", with_total("01"), std::nullopt},
        {"parts twice with equal values",
         R"({"totalBytes":0,"baseUrl":"","archive":"a","parts":[],"parts":[]})", std::nullopt},
        {"total twice", R"({"totalBytes":0,"totalBytes":0,"baseUrl":"","archive":"a","parts":[]})",
         std::nullopt},
        {"missing parts", R"({"totalBytes":0,"baseUrl":"","archive":"a"})", std::nullopt},
        {"missing archive", R"({"totalBytes":0,"baseUrl":"","parts":[]})", std::nullopt},
        {"empty object", "{}", std::nullopt},
        {"key in other case", R"({"TotalBytes":0,"baseUrl":"","archive":"a","parts":[]})", std::nullopt},
        {"baseUrl null", R"({"totalBytes":0,"baseUrl":null,"archive":"a","parts":[]})", std::nullopt},
        {"archive a number", R"({"totalBytes":0,"baseUrl":"","archive":1,"parts":[]})", std::nullopt},
        {"parts null", R"({"totalBytes":0,"baseUrl":"","archive":"a","parts":null})", std::nullopt},
        {"parts a string and a number", R"({"totalBytes":0,"baseUrl":"","archive":"a","parts":["a",1]})",
         std::nullopt},
        {"parts holding null", R"({"totalBytes":0,"baseUrl":"","archive":"a","parts":[null]})", std::nullopt},
        {"parts holding an array", R"({"totalBytes":0,"baseUrl":"","archive":"a","parts":[["a"]]})",
         std::nullopt},
        {"array of three", R"([1000,"","a"])", std::nullopt},
        {"array of five", R"([1000,"","a",["a"],5])", std::nullopt},
        {"empty array", "[]", std::nullopt},
        {"array with wrong order", R"(["",1000,"a",["a"]])", std::nullopt},
        {"text after the object", three_parts_json + "x", std::nullopt},
        {"second document", three_parts_json + "{}", std::nullopt},
        {"nul after the object", three_parts_json + std::string(1, '\0'), std::nullopt},
        {"trailing comma in object", three_parts_json.substr(0, three_parts_json.size() - 1) + ",}",
         std::nullopt},
        {"trailing comma in parts", R"({"totalBytes":0,"baseUrl":"","archive":"a","parts":["a",]})",
         std::nullopt},
        {"unterminated", three_parts_json.substr(0, 40), std::nullopt},
        {"single quotes", R"({'totalBytes':0,"baseUrl":"","archive":"a","parts":[]})", std::nullopt},
        {"comment", "/* c */" + three_parts_json, std::nullopt},
        {"form feed as whitespace", "\f" + three_parts_json, std::nullopt},
        // hostile
        {"raw control character in a string",
         "{\"totalBytes\":0,\"baseUrl\":\"a\x01\",\"archive\":\"a\",\"parts\":[]}", std::nullopt},
        {"invalid UTF-8 in a part name",
         "{\"totalBytes\":0,\"baseUrl\":\"\",\"archive\":\"a\",\"parts\":[\"\xC3\"]}", std::nullopt},
        {"overlong UTF-8", "{\"totalBytes\":0,\"baseUrl\":\"\xC0\xAF\",\"archive\":\"a\",\"parts\":[]}",
         std::nullopt},
        {"encoded surrogate",
         "{\"totalBytes\":0,\"baseUrl\":\"\xED\xA0\x80\",\"archive\":\"a\",\"parts\":[]}", std::nullopt},
        {"lone surrogate escape", R"({"totalBytes":0,"baseUrl":"\ud800","archive":"a","parts":[]})",
         std::nullopt},
        {"bad escape", R"({"totalBytes":0,"baseUrl":"\x","archive":"a","parts":[]})", std::nullopt},
        {"malformed value under an unknown key",
         R"({"junk":[1,2,,3],"totalBytes":0,"baseUrl":"","archive":"a","parts":[]})", std::nullopt},
        {"unclosed deep value under an unknown key", R"({"deep":)" + deep_open, std::nullopt},
        {"bare word under an unknown key",
         R"({"junk":nul,"totalBytes":0,"baseUrl":"","archive":"a","parts":[]})", std::nullopt},
    };
}

// All rows run in one test. The first accepted row that fails stops the loop through ASSERT_TRUE
// and prints the reader's error text, while rejected rows only record their failure and go on.
TEST(ManifestReader, AcceptsExactlyTheValidDocuments) {
    for (const auto& test : cases()) {
        auto manifest = parse_manifest(test.document);
        if (test.expected) {
            ASSERT_TRUE(manifest) << test.name << ": " << manifest.error();
            // The whole Manifest is compared with operator==, so field values and the order and
            // repetition of parts must all match.
            EXPECT_EQ(*manifest, *test.expected) << test.name;
        } else {
            // A rejected row checks only that an error came back, not its wording.
            EXPECT_FALSE(manifest) << test.name << " should fail";
        }
    }
}

// Only one path component may pass. Names like "...", ".hidden" and "C:drive" are accepted, so
// only the exact names "." and ".." and separators count against a name.
TEST(PlainFileName, AcceptsOnlyOnePathComponent) {
    using quintara::downloader::is_plain_file_name;
    for (const std::string name :
         {"client.7z.001", "a", "...", ".hidden", "name with spaces", "C:drive", "ü.bin"}) {
        EXPECT_TRUE(is_plain_file_name(name)) << name;
    }
    // Both slash and backslash are refused, alone or inside a name. The length-3 constructor keeps
    // the embedded NUL in "a\0b", where a plain literal would stop at the NUL and give just "a".
    const std::vector<std::string> refused = {"",      ".",    "..", "a/b", "/etc/passwd",         "a\\b",
                                              "..\\x", "../x", "x/", "/",   std::string("a\0b", 3)};
    for (const auto& name : refused) {
        EXPECT_FALSE(is_plain_file_name(name)) << name;
    }
}

} // namespace
