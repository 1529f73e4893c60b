// Writes the seed corpora, fuzz/corpus/<target>/, from the cases of the native tests: valid documents,
// their near misses and the hostile ones, kept small. Run by `fuzz/run --seeds`; the output is the same on
// every run, so the corpus in the repository only changes when this table does.
//
//   qh_fuzz_seeds CORPUS_DIR
#include "fixed_signature.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One corpus file, written verbatim to CORPUS_DIR/target/name; two seeds with the same target and
// name share one file, and the later one in the table wins because files are opened with
// truncation.
struct Seed {
    const char* target;
    std::string name;
    std::string bytes;
};

// Concatenates count copies of piece, e.g. repeated("[", 3) is "[[[", and a count of zero or less
// gives an empty string; the nesting seeds pair equal runs of openers and closers.
std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Later seeds reuse this document through substr(1), which drops the leading brace so extra keys
// can go first; the deep-unknown seed, for instance, is {"deep": then the nesting, a comma and the
// rest of this text.
const std::string kManifest = R"({"totalBytes":3145728,"baseUrl":"http://files.example/c/",)"
                              R"("archive":"c.7z.001","parts":["c.7z.001","c.7z.002","c.7z.003"]})";

// Valid documents sit next to near misses that each change one thing: 18446744073709551615 is the
// largest 64-bit unsigned value and total-too-large is one above it, while the byte-order mark,
// trailing NUL, repeated key and five-element array each alter a valid-looking document.
std::vector<Seed> manifest_seeds() {
    return {
        {"manifest", "object", kManifest},
        {"manifest", "no-parts", R"({"totalBytes":0,"baseUrl":"","archive":"a.7z","parts":[]})"},
        {"manifest", "nested-unknown-key",
         R"({"parts":["c.7z.001"],"extra":{"a":[1,{"b":null}],"c":"}"},"archive":"c","baseUrl":"u","totalBytes":3})"},
        {"manifest", "unknown-keys-of-every-kind",
         R"({"n":-1.5e-3,"t":true,"f":false,"z":null,"s":"x\u00e9\"","a":[],"o":{},)" + kManifest.substr(1)},
        {"manifest", "whitespace",
         " \t\r\n{ \"totalBytes\" : 5 , \"baseUrl\" : \"b\" ,\n \"archive\" : \"a\" , "
         "\"parts\" : [ \"p\" ] }\n\r\t "},
        {"manifest", "array-form", R"([1000,"","a",["a"]])"},
        {"manifest", "largest-total",
         R"({"totalBytes":18446744073709551615,"baseUrl":"","archive":"a","parts":[]})"},
        {"manifest", "escapes",
         R"({"totalBytes":1,"baseUrl":"h\/\u0041","archive":"\ud83d\ude00","parts":["q\"\\"]})"},
        {"manifest", "escaped-key", R"({"total\u0042ytes":7,"baseUrl":"","archive":"a","parts":[]})"},
        {"manifest", "deep-unknown",
         R"({"deep":)" + repeated("[", 2000) + repeated("]", 2000) + "," + kManifest.substr(1)},
        {"manifest", "total-too-large",
         R"({"totalBytes":18446744073709551616,"baseUrl":"","archive":"a","parts":[]})"},
        {"manifest", "total-exponent", R"({"totalBytes":1e3,"baseUrl":"","archive":"a","parts":[]})"},
        {"manifest", "negative-zero", R"({"totalBytes":-0,"baseUrl":"","archive":"a","parts":[]})"},
        {"manifest", "parts-twice", R"({"totalBytes":0,"baseUrl":"","archive":"a","parts":[],"parts":[]})"},
        {"manifest", "byte-order-mark", "\xEF\xBB\xBF" + kManifest},
        {"manifest", "nul-after", kManifest + std::string(1, '\0')},
        {"manifest", "array-of-five", R"([1000,"","a",["a"],5])"},
        {"manifest", "invalid-utf8",
         "{\"totalBytes\":0,\"baseUrl\":\"\xC0\xAF\",\"archive\":\"a\",\"parts\":[]}"},
        {"manifest", "lone-surrogate", R"({"totalBytes":0,"baseUrl":"\ud800","archive":"a","parts":[]})"},
    };
}

// The realm target takes one byte for the realm type (odd: "legion"), then the file.
std::vector<Seed> realm_seeds() {
    // Every seed starts with one of these one-byte prefixes followed by the file text; "empty" is
    // the prefix alone, so the file part has zero bytes.
    const std::string mop = "m", legion = "l";
    return {
        {"realmcheck", "correct-line", mop + "SET realmlist \"mop.quintara.example\"\n"},
        {"realmcheck", "crlf-and-others",
         mop + "SET locale \"deDE\"\r\nSET realmlist \"other.example\"\r\nSET gxApi \"D3D11\"\r\n"},
        {"realmcheck", "two-lines",
         mop + "SET realmlist \"first.example\"\nSET gxApi \"D3D11\"\nSET realmlist "
               "\"mop.quintara.example\"\n"},
        {"realmcheck", "unterminated-then-complete",
         mop + "SET realmlist \"broken\nSET realmlist \"second.example\"\n"},
        {"realmcheck", "indent-and-comment",
         mop + "   set REALMLIST \"MoP.Quintara.Example\" -- the old one\nSET x \"1\""},
        {"realmcheck", "tab-between", mop + "SET\trealmlist \"mop.quintara.example\"\n"},
        {"realmcheck", "dotted-capital-i", mop + "SET REALML\xC4\xB0ST \"mop.quintara.example\""},
        {"realmcheck", "lone-carriage-returns", mop + "SET a \"1\"\r\r\nSET b \"2\"\rx\n"},
        {"realmcheck", "byte-order-mark", mop + "\xEF\xBB\xBFSET realmlist \"mop.quintara.example\"\n"},
        {"realmcheck", "unicode-white-space", mop + "\xE3\x80\x80SET realmlist \"x\"\xC2\x85\n"},
        {"realmcheck", "final-sigma", mop + "SET \xCE\xA3\xCE\xA3 \"x\"\n"},
        {"realmcheck", "not-utf8", mop + "SET realmlist \"\xFF\"\n"},
        {"realmcheck", "empty", mop},
        {"realmcheck", "portal", legion + "SET portal \"legion.quintara.example\"\nSET realmlist \"x\"\n"},
        {"realmcheck", "portal-old-host", legion + "SET portal \"legion-old.quintara.example\""},
    };
}

// The page-token seed is the only one here carrying the 48 hex digits the ipc_envelope target uses
// as the shell's token; 127 brackets inside the envelope object make 128 levels of nesting, while
// deep-payload reaches 3001.
std::vector<Seed> ipc_seeds() {
    return {
        {"ipc_envelope", "value", R"({"id":7,"cmd":"greet","token":"t","payload":{"name":"x"}})"},
        {"ipc_envelope", "bytes", R"({"id":8,"cmd":"x","token":"t","bytes":"AQID"})"},
        {"ipc_envelope", "no-payload", R"({"id":9,"cmd":"x","token":"t"})"},
        {"ipc_envelope", "realm-command",
         R"({"id":3,"cmd":"check_realmlist","token":"abc","payload":{"clientPath":"/c/Wow.exe","realmType":"mop"}})"},
        {"ipc_envelope", "plugin-command",
         R"({"id":4,"cmd":"plugin:store|set","token":"abc","payload":{"rid":1,"key":"k","value":[1,2.5,"x",null,true,{"a":{}}]}})"},
        {"ipc_envelope", "page-token",
         R"({"id":5,"cmd":"greet","token":"0123456789abcdef0123456789abcdef0123456789abcdef","payload":{}})"},
        {"ipc_envelope", "no-token", R"({"id":3})"},
        {"ipc_envelope", "negative-id", R"({"id":-1,"cmd":"greet","token":"t"})"},
        {"ipc_envelope", "both-payloads", R"({"id":1,"cmd":"x","token":"t","bytes":"","payload":{}})"},
        {"ipc_envelope", "bad-base64", R"({"id":1,"cmd":"x","token":"t","bytes":"@@"})"},
        {"ipc_envelope", "trailing", R"({"id":1,"cmd":"x","token":"t","payload":{}} trailing)"},
        {"ipc_envelope", "unicode",
         R"({"id":1,"cmd":"x","token":"t","payload":{"clientPath":"\u00fc\ud83d\ude00"}})"},
        {"ipc_envelope", "payload-at-depth-limit",
         R"({"id":1,"cmd":"x","token":"t","payload":)" + repeated("[", 127) + repeated("]", 127) + "}"},
        {"ipc_envelope", "deep-payload",
         R"({"id":1,"cmd":"x","token":"t","payload":)" + repeated("[", 3000) + repeated("]", 3000) + "}"},
    };
}

// Cases move one field at a time away from the full form: a single package instead of platforms,
// "name" in place of "version", null optional fields, an unusual timestamp, and a 3000-deep array
// under an unknown key placed before url and signature.
std::vector<Seed> release_seeds() {
    return {
        {"release_manifest", "full",
         R"({"version":"1.0.4","notes":"n","pub_date":"2026-01-02T03:04:05Z","platforms":{"linux-x86_64-run":{"url":"https://h/a.run","signature":"c2ln"}}})"},
        {"release_manifest", "single-package",
         R"({"version":"v1.0.4","url":"https://h/s","signature":"c2ln"})"},
        {"release_manifest", "name", R"({"name":"1.1.0","url":"https://h/s","signature":"c2ln"})"},
        {"release_manifest", "pre-release",
         R"({"version":"2.0.0-rc.1+b7","url":"https://h/s","signature":"c2ln"})"},
        {"release_manifest", "two-platforms",
         R"({"version":"1.0.4","platforms":{"linux-x86_64":{"url":"https://h/plain","signature":"c2ln"},"linux-x86_64-run":{"url":"https://h/run","signature":"c2ln"}}})"},
        {"release_manifest", "null-optionals",
         R"({"version":"1.0.4","notes":null,"pub_date":null,"url":"https://h/s","signature":"c2ln"})"},
        {"release_manifest", "fraction-and-offset",
         R"({"version":"1.0.4","pub_date":"2024-02-29T23:59:60.123+02:00","url":"u","signature":"s"})"},
        {"release_manifest", "bad-date",
         R"({"version":"1.0.4","pub_date":"01.02.2026","url":"u","signature":"s"})"},
        {"release_manifest", "bad-version", R"({"version":"01.0.4","url":"u","signature":"s"})"},
        {"release_manifest", "deep-extra",
         R"({"version":"1.0.4","extra":)" + repeated("[", 3000) + repeated("]", 3000) +
             R"(,"url":"u","signature":"s"})"},
    };
}

std::vector<Seed> minisign_seeds() {
    // Built afresh on each run rather than stored; the same bytes result every time, so the
    // written corpus does not change between runs.
    const qh_fuzz::FixedSigner signer;
    const std::string key = signer.public_key_file();
    const std::string prehashed = signer.signature_file(true);
    const std::string legacy = signer.signature_file(false);
    std::string crlf;
    // Rewrites every line ending as CRLF, e.g. "a\nb\n" becomes "a\r\nb\r\n", giving the same
    // signature file with Windows line endings.
    for (char c : prehashed)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // key-line-only drops everything up to and including the first newline, leaving the base64 key
    // line and its newline; public_key_file always contains a newline, so find never returns npos
    // here.
    return {
        {"minisign", "public-key-file", key},
        {"minisign", "public-key-base64", qh_fuzz::FixedSigner::base64(key)},
        {"minisign", "prehashed-signature", prehashed},
        {"minisign", "prehashed-signature-base64", qh_fuzz::FixedSigner::base64(prehashed)},
        {"minisign", "legacy-signature", legacy},
        {"minisign", "legacy-signature-base64", qh_fuzz::FixedSigner::base64(legacy)},
        {"minisign", "crlf-signature", crlf},
        {"minisign", "key-line-only", key.substr(key.find('\n') + 1)},
    };
}

// The deep seed nests 1000 objects under "a", 1001 levels with the outer one, far past the 128 of
// at-depth-limit; the other cases cover settings paths, download state, every JSON value type, a
// non-object, a truncated document, an empty file and a repeated key.
std::vector<Seed> store_seeds() {
    return {
        {"store_file", "settings", R"({"mop_path": "/old/Wow.exe"})"},
        {"store_file", "two-paths",
         "{\n  \"mop_path\": \"/new/Wow.exe\",\n  \"legion_path\": \"/l/Wow.exe\"\n}\n"},
        {"store_file", "download-state",
         R"({"download_state":{"client":"mop","installPath":"/games/mop","manifestUrl":"http://f/m.json","parts":3}})"},
        {"store_file", "every-kind", R"({"a":[1,-2,3.25,1e300,"\u00e9",null,true,false,{}],"b":{"c":[]}})"},
        {"store_file", "not-an-object", "[1,2]"},
        {"store_file", "broken", R"({"mop_path": )"},
        {"store_file", "empty", ""},
        {"store_file", "duplicate-key", R"({"a":1,"a":2})"},
        // the reader takes 128 levels of nesting, no more
        {"store_file", "at-depth-limit", R"({"a":)" + repeated("[", 127) + repeated("]", 127) + "}"},
        {"store_file", "deep", R"({"a":)" + repeated("{\"b\":", 1000) + "1" + repeated("}", 1000) + "}"},
    };
}

// Plain requests sit beside ones whose acceptance would break the http_fetch_request target's
// checks: a CR LF inside a header value and a space in a header name or method; if the object-body
// case is accepted, the request must have no body.
std::vector<Seed> fetch_seeds() {
    return {
        {"http_fetch_request", "get",
         R"({"method":"GET","url":"http://127.0.0.1:1/api/x","headers":[],"body":null})"},
        {"http_fetch_request", "post",
         R"({"method":"post","url":"http://x/","headers":[["Content-Type","application/json"],["A","1"]],"body":"{\"a\":1}"})"},
        {"http_fetch_request", "minimal", R"({"url":"http://x/"})"},
        {"http_fetch_request", "header-injection",
         R"({"url":"http://x/","headers":[["X-Evil","a\r\nHost: y"]]})"},
        {"http_fetch_request", "bad-name", R"({"url":"http://x/","headers":[["Bad Name","a"]]})"},
        {"http_fetch_request", "bad-method", R"({"url":"http://x/","method":"GE T"})"},
        {"http_fetch_request", "object-body", R"({"url":"http://x/","body":{"a":1}})"},
        {"http_fetch_request", "empty-header-value", R"({"url":"http://x/","headers":[["X-Empty",""]]})"},
    };
}

} // namespace

// Exit status 2 for wrong usage, 1 when a seed cannot be written, 0 once every seed is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<Seed> seeds;
    // Each group function builds its vector and the braced list holds copies of all seven; their
    // order sets the order of writing, and the printed count covers every group.
    for (auto&& group : {manifest_seeds(), realm_seeds(), ipc_seeds(), release_seeds(), minisign_seeds(),
                         store_seeds(), fetch_seeds()})
        seeds.insert(seeds.end(), group.begin(), group.end());
    for (const auto& seed : seeds) {
        // Runs for every seed and does nothing once the folder exists; this overload throws on
        // failure, which nothing here catches.
        fs::create_directories(root / seed.target);
        // Binary mode keeps bytes such as CR LF and NUL exactly as in the table, and truncation
        // makes a rerun replace old content; files whose seed was removed from the table are left
        // in place.
        std::ofstream out(root / seed.target / seed.name, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
        // Checked once after the write: a failed open leaves the stream failed, so this also
        // catches a path that cannot be opened; the run stops there with the earlier seeds already
        // written.
        if (!out) {
            std::fprintf(stderr, "cannot write %s/%s\n", seed.target, seed.name.c_str());
            return 1;
        }
    }
    std::printf("wrote %zu seeds under %s\n", seeds.size(), root.c_str());
    return 0;
}
