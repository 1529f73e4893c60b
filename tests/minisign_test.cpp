// Signature checks against keys and signatures made by the minisign program itself.
#include "shell/core/minisign.h"
#include "test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qh_test::base64;
using qh_test::read_file;
using qh_test::write_file;
namespace ms = shell::minisign;

std::string unbase64(std::string_view text) {
    // The buffer is as long as the text, an upper bound for the decoded size; it is trimmed to the
    // decoded length afterwards, and a decoding failure is recorded as a test failure.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                                text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    bytes.resize(length);
    return bytes;
}

// Replaces line `index` of a multi-line text.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
    // Every line is written back with a trailing newline, even a last line that had none; an index
    // past the last line changes nothing.
    std::istringstream in(text);
    std::string out, current;
    for (std::size_t i = 0; std::getline(in, current); ++i)
        out += (i == index ? line : current) + "\n";
    return out;
}

// Lines count from 0; a missing line gives an empty string.
std::string line_of(const std::string& text, std::size_t index) {
    std::istringstream in(text);
    std::string current;
    for (std::size_t i = 0; std::getline(in, current); ++i)
        if (i == index)
            return current;
    return {};
}

int run(const std::string& command) {
    // Output is discarded and stdin is /dev/null, so no prompt can wait for input; the result is
    // std::system's status, which is 0 when the command succeeded.
    return std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
}

// Two key pairs, a data file and its signatures in both forms, made once for the whole suite.
class Minisign : public ::testing::Test {
  public:
    // Reads a file from the suite's directory; dir_ is set only in SetUpTestSuite, so this works
    // only inside the suite's tests.
    static std::string file(const char* name) { return read_file(*dir_ / name); }
    static std::string data() { return file("data.bin"); }

  protected:
    static void SetUpTestSuite() {
        // sodium_init returns 0 on first initialization and 1 when it was already done, and both
        // are fine; a negative value means the library cannot be used.
        ASSERT_GE(sodium_init(), 0);
        std::string pattern = (fs::temp_directory_path() / "qh-minisign-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // A heap path shared by every test of the suite and deleted in TearDownTestSuite.
        dir_ = new fs::path(pattern);
        const fs::path& d = *dir_;
        // -W makes keys without a password, so the signing runs below need no input.
        for (const char* name : {"a", "b"})
            ASSERT_EQ(
                run("minisign -G -W -p " + (d / name).string() + ".pub -s " + (d / name).string() + ".key"),
                0);
        std::string data;
        // 100000 deterministic bytes in the range 0 to 250; for example, index 40 gives 280 % 251
        // = 29. Byte 99999 is the last one, which one case below flips.
        for (int i = 0; i < 100000; ++i)
            data += static_cast<char>(i * 7 % 251);
        write_file(d / "data.bin", data);
        // Key a signs in the default prehashed form with a trusted comment; -l below makes the
        // legacy form, and key b makes a signature that key a must refuse.
        ASSERT_EQ(run("minisign -S -s " + (d / "a.key").string() + " -m " + (d / "data.bin").string() +
                      " -x " + (d / "prehashed.minisig").string() + " -t 'released 1.0.4'"),
                  0);
        ASSERT_EQ(run("minisign -S -l -s " + (d / "a.key").string() + " -m " + (d / "data.bin").string() +
                      " -x " + (d / "legacy.minisig").string()),
                  0);
        ASSERT_EQ(run("minisign -S -s " + (d / "b.key").string() + " -m " + (d / "data.bin").string() +
                      " -x " + (d / "other.minisig").string()),
                  0);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }

    static fs::path* dir_;
};

fs::path* Minisign::dir_ = nullptr;

TEST_F(Minisign, ReadsKeyAndSignatureSettings) {
    // A setting is the whole key or signature file encoded once more in base64, which is the form
    // decode_public_key and decode_signature take.
    auto key = ms::decode_public_key(base64(file("a.pub")));
    ASSERT_TRUE(key) << key.error();
    // The comment line of the key file names the key id as minisign prints it.
    EXPECT_NE(file("a.pub").find(ms::key_id_text(key->key_id)), std::string::npos);

    auto prehashed = ms::decode_signature(base64(file("prehashed.minisig")));
    ASSERT_TRUE(prehashed) << prehashed.error();
    EXPECT_EQ(prehashed->form, ms::SignatureForm::prehashed);
    EXPECT_EQ(prehashed->key_id, key->key_id);
    EXPECT_EQ(prehashed->trusted_comment, "released 1.0.4");

    auto legacy = ms::decode_signature(base64(file("legacy.minisig")));
    ASSERT_TRUE(legacy) << legacy.error();
    EXPECT_EQ(legacy->form, ms::SignatureForm::legacy);
}

TEST(MinisignKeyId, IsPrintedLikeMinisignDoes) {
    // key_id_text reads the eight id bytes as a little-endian number and prints it in uppercase
    // hex: 58 FB E4 B5 29 43 F1 D8 read backwards give D8F14329B5E4FB58.
    EXPECT_EQ(ms::key_id_text({0x58, 0xFB, 0xE4, 0xB5, 0x29, 0x43, 0xF1, 0xD8}), "D8F14329B5E4FB58");
    // Leading zeros are dropped: these bytes read backwards give 07DA508F007E98B1, which prints as
    // 7DA508F007E98B1.
    EXPECT_EQ(ms::key_id_text({0xB1, 0x98, 0x7E, 0x00, 0x8F, 0x50, 0xDA, 0x07}), "7DA508F007E98B1");
    EXPECT_EQ(ms::key_id_text({0x01, 0, 0, 0, 0, 0, 0, 0}), "1");
    EXPECT_EQ(ms::key_id_text({}), "0");
}

TEST_F(Minisign, TheProjectsOwnKeySettingDecodes) {
    // The file lives two directories above the fixtures, under config; trailing newlines and
    // spaces are stripped before decoding.
    std::string setting =
        read_file(fs::path(QH_TEST_FIXTURES) / ".." / ".." / "config" / "update-pubkey.b64");
    while (!setting.empty() && (setting.back() == '\n' || setting.back() == ' '))
        setting.pop_back();
    auto key = ms::decode_public_key(setting);
    ASSERT_TRUE(key) << key.error();
    // The decoded setting is the key file itself, whose comment line holds the same id text.
    EXPECT_NE(unbase64(setting).find(ms::key_id_text(key->key_id)), std::string::npos);
}

TEST_F(Minisign, VerifiesBothFormsOverBytesAndFiles) {
    auto key = ms::decode_public_key(base64(file("a.pub")));
    ASSERT_TRUE(key);
    for (const char* name : {"prehashed.minisig", "legacy.minisig"}) {
        SCOPED_TRACE(name);
        auto signature = ms::decode_signature(base64(file(name)));
        ASSERT_TRUE(signature);
        // verify takes the bytes in memory, and verify_file reads the same data from disk; both
        // must accept both forms.
        auto in_memory = ms::verify(data(), *signature, *key);
        EXPECT_TRUE(in_memory) << in_memory.error();
        auto on_disk = ms::verify_file(*dir_ / "data.bin", *signature, *key);
        EXPECT_TRUE(on_disk) << on_disk.error();
    }
}

// One way of spoiling the data, the key setting or the signature setting, and the error it must give.
struct Spoiled {
    // The name becomes the test's name through the generator at the end of the table.
    const char* name;
    const char* signature_file;
    // Receives copies of the data and both settings and may change any of them before they are
    // decoded.
    std::function<void(std::string& data, std::string& key_setting, std::string& signature_setting)> spoil;
    const char* error; // a part of the expected error text
};

class SpoiledInput : public Minisign, public ::testing::WithParamInterface<Spoiled> {};

TEST_P(SpoiledInput, IsRefused) {
    std::string payload = data();
    std::string key_setting = base64(file("a.pub"));
    std::string signature_setting = base64(file(GetParam().signature_file));
    GetParam().spoil(payload, key_setting, signature_setting);

    auto key = ms::decode_public_key(key_setting);
    auto signature = ms::decode_signature(signature_setting);
    std::string error;
    // The first failure wins: key decoding, then signature decoding, then verification. When all
    // three pass, error stays empty and the substring check fails the case.
    if (!key)
        error = key.error();
    else if (!signature)
        error = signature.error();
    else if (auto verified = ms::verify(payload, *signature, *key); !verified)
        error = verified.error();
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << "got: " << error;
}

std::string flip_byte(std::string text, std::size_t at) {
    // Flips the lowest bit of one byte; at must lie inside the text.
    text[at] = static_cast<char>(text[at] ^ 0x01);
    return text;
}

// The base64 line `line` of a minisign file given as a setting, with `edit` applied to its bytes.
void edit_line(std::string& setting, std::size_t line, const std::function<void(std::string&)>& edit) {
    // The setting decodes to the file text, and the chosen line holds base64 of raw bytes; those
    // bytes are decoded, edited and encoded back into the line before the whole file is encoded
    // again.
    std::string file = unbase64(setting);
    std::string bytes = unbase64(line_of(file, line));
    edit(bytes);
    setting = base64(with_line(file, line, base64(bytes)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpoiledInput,
    ::testing::Values(Spoiled{"TamperedByte", "prehashed.minisig",
                              [](auto& d, auto&, auto&) { d = flip_byte(d, 5000); }, "does not match"},
                      Spoiled{"TamperedByteLegacy", "legacy.minisig",
                              [](auto& d, auto&, auto&) { d = flip_byte(d, 99999); }, "does not match"},
                      Spoiled{"OneByteMore", "prehashed.minisig", [](auto& d, auto&, auto&) { d += 'x'; },
                              "does not match"},
                      Spoiled{"Truncated", "legacy.minisig", [](auto& d, auto&, auto&) { d.pop_back(); },
                              "does not match"},
                      Spoiled{"SignedByAnotherKey", "other.minisig", [](auto&, auto&, auto&) {},
                              "another key"},
                      Spoiled{"AnotherKeyUnderTheSameId", "prehashed.minisig",
                              [](auto&, auto& k, auto&) {
                                  // b's Ed25519 key with a's key id: only the signature check itself can
                                  // tell.
                                  std::string a_line = unbase64(line_of(unbase64(k), 1));
                                  std::string b_line = unbase64(line_of(Minisign::file("b.pub"), 1));
                                  // a's tag and id followed by b's key bytes, wrapped in a minimal
                                  // key file with an untrusted comment.
                                  k = base64("untrusted comment: x\n" +
                                             base64(a_line.substr(0, 10) + b_line.substr(10)) + "\n");
                              },
                              "does not match"},
                      Spoiled{"KeyIdChanged", "prehashed.minisig",
                              [](auto&, auto&, auto& s) {
                                  // Byte 2 is the first key id byte, so the id no longer matches
                                  // key a and the signature is refused as made by another key.
                                  edit_line(s, 1, [](std::string& b) { b[2] ^= 0x40; });
                              },
                              "another key"},
                      Spoiled{"TrustedCommentChanged", "prehashed.minisig",
                              [](auto&, auto&, auto& s) {
                                  std::string f = unbase64(s);
                                  s = base64(with_line(f, 2, "trusted comment: released 9.9.9"));
                              },
                              "trusted comment"},
                      Spoiled{"GlobalSignatureChanged", "legacy.minisig",
                              [](auto&, auto&, auto& s) {
                                  edit_line(s, 3, [](std::string& b) { b[10] ^= 0x01; });
                              },
                              "trusted comment"},
                      Spoiled{"SignatureBytesChanged", "prehashed.minisig",
                              [](auto&, auto&, auto& s) {
                                  // Byte 40 lies inside the 64 signature bytes that follow the tag
                                  // and id, so the check over the data fails.
                                  edit_line(s, 1, [](std::string& b) { b[40] ^= 0x01; });
                              },
                              "does not match"},
                      Spoiled{
                          "PrehashedTagOnLegacySignature", "legacy.minisig",
                          [](auto&, auto&, auto& s) { edit_line(s, 1, [](std::string& b) { b[1] = 'D'; }); },
                          "does not match"},
                      Spoiled{
                          "UnknownAlgorithm", "prehashed.minisig",
                          [](auto&, auto&, auto& s) { edit_line(s, 1, [](std::string& b) { b[0] = 'X'; }); },
                          "unknown algorithm"},
                      Spoiled{"SignatureSettingNotBase64", "prehashed.minisig",
                              [](auto&, auto&, auto& s) { s = "@@not*base64"; }, "not valid base64"},
                      Spoiled{"SignatureSettingCut", "prehashed.minisig",
                              [](auto&, auto&, auto& s) { s.resize(s.size() - 3); }, "not valid base64"},
                      Spoiled{"SignatureLineNotBase64", "prehashed.minisig",
                              [](auto&, auto&, auto& s) { s = base64(with_line(unbase64(s), 1, "%%%%")); },
                              "not valid base64"},
                      Spoiled{"SignatureFileWithoutTrustedComment", "prehashed.minisig",
                              [](auto&, auto&, auto& s) {
                                  std::string f = unbase64(s);
                                  // Keeps only the first two lines, dropping the trusted comment
                                  // and the global signature, which the decoder requires.
                                  s = base64(line_of(f, 0) + "\n" + line_of(f, 1) + "\n");
                              },
                              "not a minisign signature"},
                      Spoiled{"SignatureLineTooShort", "prehashed.minisig",
                              [](auto&, auto&,
                                 auto& s) { edit_line(s, 1, [](std::string& b) { b.resize(40); }); },
                              "not a minisign signature"},
                      Spoiled{"KeySettingNotBase64", "prehashed.minisig",
                              [](auto&, auto& k, auto&) { k = "!!"; }, "not valid base64"},
                      Spoiled{"KeySettingIsTheBareFile", "prehashed.minisig",
                              [](auto&, auto& k, auto&) { k = unbase64(k); }, "not valid base64"},
                      Spoiled{"KeyLineNotBase64", "prehashed.minisig",
                              [](auto&, auto& k, auto&) { k = base64(with_line(unbase64(k), 1, "RW*")); },
                              "not valid base64"},
                      Spoiled{
                          "KeyOfAnotherAlgorithm", "prehashed.minisig",
                          [](auto&, auto& k, auto&) { edit_line(k, 1, [](std::string& b) { b[1] = 'D'; }); },
                          "not a minisign Ed25519 public key"},
                      Spoiled{"EmptySettings", "prehashed.minisig", [](auto&, auto&, auto& s) { s.clear(); },
                              "not a minisign signature"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
