// Verification of minisign signatures (Ed25519; the legacy form signs the data itself, the pre-hashed form
// signs its BLAKE2b-512 hash). Keys and signatures arrive as the standard base64 text of their minisign
// files, so both base64 layers are decoded here.
#pragma once

#include "shell/core/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace shell::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class SignatureForm {
    legacy,    // "Ed": Ed25519 over the data
    prehashed, // "ED": Ed25519 over BLAKE2b-512 of the data
};

struct Signature {
    SignatureForm form = SignatureForm::prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{}; // over `signature` followed by `trusted_comment`
};

// The key id as minisign prints it: the little-endian number in upper-case hex, without leading zeros. Any
// thread.
std::string key_id_text(const KeyId& id);

// Reads a public-key file: an optional "untrusted comment:" line, then the base64 key line. Any thread.
Result<PublicKey> parse_public_key(std::string_view file_text);
// Reads the key setting: the standard base64 encoding of a public-key file. Any thread.
Result<PublicKey> decode_public_key(std::string_view base64_of_file);

// Reads a signature file: untrusted comment, signature line, trusted comment, global signature. Any thread.
Result<Signature> parse_signature(std::string_view file_text);
// Reads a signature as a release manifest carries it: the standard base64 encoding of the file. Any thread.
Result<Signature> decode_signature(std::string_view base64_of_file);

// Checks that `signature` was made by `key` over `data`, and that its trusted comment is signed too. Any
// thread.
Result<void> verify(std::string_view data, const Signature& signature, const PublicKey& key);
// The same for a file's contents; the pre-hashed form reads the file in pieces. Any thread.
Result<void> verify_file(const std::filesystem::path& file, const Signature& signature, const PublicKey& key);

} // namespace shell::minisign
