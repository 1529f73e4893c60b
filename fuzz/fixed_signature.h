// One fixed minisign key pair, the data it signs and the real signature files over that data in both forms,
// made with libsodium from a fixed seed (Ed25519 signing is deterministic, so every build makes the same
// files). Shared by the minisign target, which checks that nothing else verifies, and the seed writer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <sodium.h>
#include <string>
#include <string_view>

namespace qh_fuzz {

struct FixedSigner {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
    std::array<unsigned char, 8> key_id{0x51, 0x48, 0x2d, 0x46, 0x55, 0x5a, 0x5a, 0x21};

    FixedSigner() {
        if (sodium_init() < 0)
            std::abort();
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        for (std::size_t i = 0; i < seed.size(); ++i)
            seed[i] = static_cast<unsigned char>(i * 37 + 11);
        crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
    }

    static std::string_view data() { return "the update package the fuzz target signs\n"; }
    static std::string_view trusted_comment() { return "timestamp:1767225600\tfile:package.run\thashed"; }

    static std::string base64(std::string_view bytes) {
        std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size(), sodium_base64_VARIANT_ORIGINAL);
        text.resize(text.size() - 1); // the terminating NUL
        return text;
    }

    // The public-key file: comment line and base64 of "Ed", key id, key.
    std::string public_key_file() const {
        std::string bytes = "Ed";
        bytes.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
        bytes.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
        return "untrusted comment: minisign public key 2\n" + base64(bytes) + "\n";
    }

    // The signature file over data(): "ED" signs its BLAKE2b-512 hash, "Ed" the data itself.
    std::string signature_file(bool prehashed) const {
        std::string message(data());
        if (prehashed) {
            std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
            crypto_generichash(hash.data(), hash.size(),
                               reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                               nullptr, 0);
            message.assign(reinterpret_cast<const char*>(hash.data()), hash.size());
        }
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             secret_key.data());
        std::string line = prehashed ? "ED" : "Ed";
        line.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
        line.append(reinterpret_cast<const char*>(signature.data()), signature.size());
        std::string global(reinterpret_cast<const char*>(signature.data()), signature.size());
        global.append(trusted_comment());
        std::array<unsigned char, crypto_sign_BYTES> global_signature{};
        crypto_sign_detached(global_signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                             secret_key.data());
        return "untrusted comment: signature from minisign secret key\n" + base64(line) +
               "\ntrusted comment: " + std::string(trusted_comment()) + "\n" +
               base64(std::string_view(reinterpret_cast<const char*>(global_signature.data()),
                                       global_signature.size())) +
               "\n";
    }
};

} // namespace qh_fuzz
