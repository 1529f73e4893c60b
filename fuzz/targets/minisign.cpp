// The minisign public-key and signature readers on arbitrary text, both as files and in the base64 form the
// configuration and the release manifest carry. The data and the key are fixed: whatever the readers accept
// may verify only when it is the real signature (or the real key), so no input can make the verifier trust
// data that the key's owner did not sign.
#include "shell/core/minisign.h"

#include "fixed_signature.h"
#include "support.h"

#include <algorithm>

namespace {

namespace ms = shell::minisign;

struct Fixture {
    qh_fuzz::FixedSigner signer;
    ms::PublicKey key;
    ms::Signature prehashed;
    ms::Signature legacy;

    Fixture() {
        auto parsed_key = ms::parse_public_key(signer.public_key_file());
        auto parsed_prehashed = ms::parse_signature(signer.signature_file(true));
        auto parsed_legacy = ms::parse_signature(signer.signature_file(false));
        if (!parsed_key || !parsed_prehashed || !parsed_legacy)
            std::abort();
        key = *parsed_key;
        prehashed = *parsed_prehashed;
        legacy = *parsed_legacy;
        if (!ms::verify(signer.data(), prehashed, key) || !ms::verify(signer.data(), legacy, key))
            std::abort();
    }
};

bool same(const ms::Signature& a, const ms::Signature& b) {
    return a.form == b.form && a.key_id == b.key_id && a.signature == b.signature &&
           a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

void check_signature(const Fixture& fixture, const shell::Result<ms::Signature>& signature) {
    if (!signature)
        return;
    QH_FUZZ_REQUIRE(signature->trusted_comment.find('\n') == std::string::npos,
                    "a trusted comment is one line");
    if (ms::verify(qh_fuzz::FixedSigner::data(), *signature, fixture.key))
        QH_FUZZ_REQUIRE(same(*signature, fixture.prehashed) || same(*signature, fixture.legacy),
                        "only the real signature verifies");
    // Another text than the signed data never verifies, whatever the signature.
    QH_FUZZ_REQUIRE(!ms::verify("another package", *signature, fixture.key), "other data never verifies");
}

void check_key(const Fixture& fixture, const shell::Result<ms::PublicKey>& key) {
    if (!key)
        return;
    if (ms::verify(qh_fuzz::FixedSigner::data(), fixture.prehashed, *key))
        QH_FUZZ_REQUIRE(key->key == fixture.key.key && key->key_id == fixture.key.key_id,
                        "only the real key verifies the real signature");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fixture;
    const std::string_view text = qh_fuzz::as_text(data, size);
    check_signature(fixture, ms::parse_signature(text));
    check_signature(fixture, ms::decode_signature(text));
    check_key(fixture, ms::parse_public_key(text));
    check_key(fixture, ms::decode_public_key(text));
    return 0;
}
