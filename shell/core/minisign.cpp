/*
 * Verifies minisign signatures with libsodium. Key and signature files are split into lines, their
 * base64 lines decoded strictly, and their tagged byte layouts copied into PublicKey and
 * Signature; the decode_ functions first undo one more base64 layer around the whole file. verify
 * and verify_file hand either the data itself (legacy form) or its BLAKE2b-512 hash (pre-hashed
 * form) to check. check requires a matching key id, a valid signature over that message, and a
 * valid global signature over the signature bytes followed by the trusted comment.
 */
#include "shell/core/minisign.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sodium.h>
#include <span>
#include <vector>

namespace shell::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Two algorithm tag bytes, an 8-byte key id and the 32-byte Ed25519 key make 42 bytes.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
// The same tag and key id followed by the 64-byte signature make 74 bytes.
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;
constexpr std::size_t kHashBytes = 64; // BLAKE2b-512

bool sodium_ready() {
    static std::once_flag once;
    static bool ready = false;
    // call_once runs sodium_init for the first caller and makes the others wait. A result of 1
    // (already initialised) also counts as ready, and a failure is kept for the rest of the
    // process.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

std::string_view trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Strict standard base64 (with padding, nothing ignored); nullopt when the whole text does not decode.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (!sodium_ready())
        return std::nullopt;
    // Room for 3 bytes per 4 characters plus slack: a 56-character key line gets 45 bytes and
    // decodes to 42.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// The file's lines without their line ends; trailing empty lines dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // Blank lines inside the text are kept and count toward the line positions callers index; only
    // trailing blank or whitespace-only lines are dropped after the loop.
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    while (!lines.empty() && trim(lines.back()).empty())
        lines.pop_back();
    return lines;
}

bool has_tag(std::span<const std::uint8_t> bytes, const char (&tag)[3]) {
    // Reads two bytes unchecked; both callers test the size first, and in parse_public_key the ||
    // short-circuits so a short buffer never gets here.
    return bytes[0] == static_cast<std::uint8_t>(tag[0]) && bytes[1] == static_cast<std::uint8_t>(tag[1]);
}

Result<void> check(const Signature& signature, const PublicKey& key, std::span<const std::uint8_t> message) {
    if (!sodium_ready())
        return Error{"the signature library could not be initialised"};
    // The key id is compared first so that a signature from another key gets an error naming both
    // ids instead of a bare mismatch.
    if (signature.key_id != key.key_id)
        return Error{"the signature was made with another key (key id " + key_id_text(signature.key_id) +
                     ", expected " + key_id_text(key.key_id) + ")"};
    if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                    key.key.data()) != 0)
        return Error{"the signature does not match the data"};
    // The global signature covers the 64 signature bytes followed by the trusted comment's bytes,
    // so a changed trusted comment fails here even when the data verifies.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        return Error{"the signature's trusted comment does not verify"};
    return {};
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string key_id_text(const KeyId& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    // Walks from the last byte, the most significant of the little-endian number: 2A followed by
    // seven zero bytes gives "000000000000002A", which is trimmed to "2A".
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        text.push_back(kHex[*byte >> 4]);
        text.push_back(kHex[*byte & 0x0f]);
    }
    // minisign prints the number without leading zeros.
    std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

Result<PublicKey> parse_public_key(std::string_view file_text) {
    auto lines = split_lines(file_text);
    // Only a two-line file may start with the comment; a lone key line is taken as it is, and any
    // other line count is refused.
    if (lines.size() == 2 && lines[0].starts_with(kUntrustedPrefix))
        lines.erase(lines.begin());
    if (lines.size() != 1)
        return Error{"the public key is not a minisign public key"};
    auto bytes = decode_base64(trim(lines[0]));
    if (!bytes)
        return Error{"the public key is not valid base64"};
    if (bytes->size() != kKeyBytes || !has_tag(*bytes, "Ed"))
        return Error{"the public key is not a minisign Ed25519 public key"};
    PublicKey key;
    std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
    return key;
}

Result<PublicKey> decode_public_key(std::string_view base64_of_file) {
    auto file = decode_base64(trim(base64_of_file));
    if (!file)
        return Error{"the public key is not valid base64"};
    // The outer base64 layer holds the whole file; parse_public_key then decodes its key line as
    // the inner layer.
    return parse_public_key(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

Result<Signature> parse_signature(std::string_view file_text) {
    auto lines = split_lines(file_text);
    // Exactly four lines in fixed positions; both comment prefixes are checked, but the untrusted
    // comment's text is never used.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
        return Error{"the signature is not a minisign signature"};
    auto main_line = decode_base64(trim(lines[1]));
    auto global_line = decode_base64(trim(lines[3]));
    if (!main_line || !global_line)
        return Error{"the signature is not valid base64"};
    if (main_line->size() != kSignatureBytes || global_line->size() != 64)
        return Error{"the signature is not a minisign signature"};
    Signature signature;
    if (has_tag(*main_line, "ED"))
        signature.form = SignatureForm::prehashed;
    else if (has_tag(*main_line, "Ed"))
        signature.form = SignatureForm::legacy;
    else
        return Error{"the signature uses an unknown algorithm"};
    std::copy_n(main_line->begin() + 2, signature.key_id.size(), signature.key_id.begin());
    std::copy_n(main_line->begin() + 10, signature.signature.size(), signature.signature.begin());
    // The trusted comment is kept untrimmed, exactly as it follows the prefix, because the global
    // signature is checked over these bytes.
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    std::copy_n(global_line->begin(), signature.global_signature.size(), signature.global_signature.begin());
    return signature;
}

Result<Signature> decode_signature(std::string_view base64_of_file) {
    auto file = decode_base64(trim(base64_of_file));
    if (!file)
        return Error{"the signature is not valid base64"};
    return parse_signature(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

Result<void> verify(std::string_view data, const Signature& signature, const PublicKey& key) {
    // Legacy signatures cover the raw data; otherwise the message checked is the unkeyed 64-byte
    // BLAKE2b hash of it.
    if (signature.form == SignatureForm::legacy)
        return check(signature, key, as_bytes(data));
    if (!sodium_ready())
        return Error{"the signature library could not be initialised"};
    std::array<std::uint8_t, kHashBytes> hash{};
    crypto_generichash(hash.data(), hash.size(), as_bytes(data).data(), data.size(), nullptr, 0);
    return check(signature, key, hash);
}

Result<void> verify_file(const std::filesystem::path& file, const Signature& signature,
                         const PublicKey& key) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Error{"cannot read " + file.string()};
    if (signature.form == SignatureForm::legacy) {
        // The legacy form needs the whole file in memory as one message.
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            return Error{"cannot read " + file.string()};
        return check(signature, key, as_bytes(data));
    }
    if (!sodium_ready())
        return Error{"the signature library could not be initialised"};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kHashBytes);
    std::vector<char> buffer(256 * 1024);
    // The last read is usually short: it sets eof and fail, but gcount still reports its bytes,
    // which are hashed before the loop ends. A 600 KiB file is hashed as pieces of 256, 256 and 88
    // KiB.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize got = in.gcount();
        if (got > 0)
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(got));
    }
    // bad() tells a read error apart from the normal end of file, which also leaves the stream
    // false.
    if (in.bad())
        return Error{"cannot read " + file.string()};
    std::array<std::uint8_t, kHashBytes> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return check(signature, key, hash);
}

} // namespace shell::minisign
