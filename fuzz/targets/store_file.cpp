// The store file reader on arbitrary file bytes. An accepted document is an object that, written as the
// store writes it and read again, is the same document; a refused file is moved aside with its bytes intact
// and the store starts empty, so nothing the user had is lost or overwritten.
#include "shell/plugins/store_file.h"

#include "support.h"

namespace {

using shell::Json;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qh_fuzz::TempFolder folder("qh-fuzz-store");
    static const std::filesystem::path file = folder.path() / "settings.json";
    static const std::filesystem::path copy = folder.path() / "again.json";
    const std::string_view bytes = qh_fuzz::as_text(data, size);
    qh_fuzz::write_all(file, bytes);

    auto contents = shell::read_store_file(file);
    QH_FUZZ_REQUIRE(contents.ok(), "a store file in a writable folder always reads");
    QH_FUZZ_REQUIRE(contents->data.is_object(), "the store is an object");
    if (contents->moved_aside) {
        QH_FUZZ_REQUIRE(contents->data.empty(), "a refused file leaves the store empty");
        QH_FUZZ_REQUIRE(!std::filesystem::exists(file), "a refused file is moved away");
        QH_FUZZ_REQUIRE(qh_fuzz::read_all(*contents->moved_aside) == bytes, "a refused file keeps its bytes");
        std::filesystem::remove(*contents->moved_aside);
        return 0;
    }
    // Written back and read again: the same document.
    const std::string text = shell::store_text(contents->data);
    qh_fuzz::write_all(copy, text);
    auto again = shell::read_store_file(copy);
    QH_FUZZ_REQUIRE(again.ok() && !again->moved_aside, "a written store reads back");
    QH_FUZZ_REQUIRE(again->data == contents->data, "a written store reads back unchanged");
    QH_FUZZ_REQUIRE(shell::store_text(again->data) == text, "a written store is written the same again");
    return 0;
}
