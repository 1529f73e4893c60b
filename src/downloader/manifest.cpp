/*
 * Parses the manifest JSON text into a Manifest, accepting either an object with the fields
 * totalBytes, baseUrl, archive and parts in any order, or an array of exactly those four values in
 * that order. JsonReader walks the text with one byte position shared by all its methods: each
 * read starts at the current byte, after the caller has skipped whitespace, and leaves the
 * position just past what it read. read_object_form and read_array_form are entered after
 * parse_manifest has consumed the opening bracket, and parse_manifest then allows only whitespace
 * after the form. Errors from the reader carry the byte offset where reading stopped.
 */
#include "src/downloader/manifest.h"

#include <optional>
#include <utility>

namespace quintara::downloader {
namespace {

using shell::Error;
using shell::Result;

// A strict reader over the JSON grammar, just wide enough for a manifest: it decodes strings, reads unsigned
// integers exactly and skips any other value without building it.
class JsonReader {
  public:
    // Holds only a view of `text`, so the caller's buffer must stay alive while the reader is
    // used.
    explicit JsonReader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }

    // Skips only the four JSON whitespace characters; any other byte, including other control
    // bytes, stops the skip.
    void skip_whitespace() {
        while (!at_end()) {
            char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return;
            }
            ++pos_;
        }
    }

    std::optional<char> peek() const {
        if (at_end()) {
            return std::nullopt;
        }
        return text_[pos_];
    }

    // Advances only on a match, so a failed consume leaves the position for another attempt or for
    // the error message.
    bool consume(char expected) {
        if (peek() == expected) {
            ++pos_;
            return true;
        }
        return false;
    }

    // The message ends with the current offset, as in "expected ':' at byte 17"; read_unsigned
    // moves pos_ back first so that the offset points at the start of the rejected number.
    Error fail(std::string_view what) const {
        return Error{std::string(what) + " at byte " + std::to_string(pos_)};
    }

    Result<std::string> read_string() {
        if (!consume('"')) {
            return fail("expected a string");
        }
        std::string out;
        for (;;) {
            if (at_end()) {
                return fail("unterminated string");
            }
            auto byte = static_cast<unsigned char>(text_[pos_]);
            if (byte == '"') {
                ++pos_;
                return out;
            }
            if (byte < 0x20) {
                return fail("control character in string");
            }
            if (byte == '\\') {
                ++pos_;
                if (auto escaped = read_escape(out); !escaped) {
                    return Error{escaped.error()};
                }
                continue;
            }
            if (byte < 0x80) {
                out.push_back(static_cast<char>(byte));
                ++pos_;
                continue;
            }
            // Copies the whole multi-byte sequence at once; a truncated or overlong sequence or an
            // encoded surrogate is refused here rather than replaced.
            std::size_t length = utf8_sequence_length(pos_);
            if (length == 0) {
                return fail("invalid UTF-8 in string");
            }
            out.append(text_.substr(pos_, length));
            pos_ += length;
        }
    }

    // A JSON number written as a plain non-negative integer that fits in 64 bits.
    Result<std::uint64_t> read_unsigned() {
        // Reads the full JSON number grammar first, so that "1.5" or "1e3" is refused as a
        // non-integer instead of stopping after "1" and then failing at the next separator check
        // with a misleading message.
        std::size_t start = pos_;
        bool negative = consume('-');
        std::size_t digits_start = pos_;
        if (!read_digits()) {
            return fail("expected a number");
        }
        std::string_view digits = text_.substr(digits_start, pos_ - digits_start);
        // JSON forbids leading zeros: "0" passes, "007" fails.
        if (digits.size() > 1 && digits.front() == '0') {
            return fail("number with a leading zero");
        }
        bool fraction = false;
        if (consume('.')) {
            fraction = true;
            if (!read_digits()) {
                return fail("expected a digit after the decimal point");
            }
        }
        bool exponent = false;
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            exponent = true;
            if (!consume('+')) {
                consume('-');
            }
            if (!read_digits()) {
                return fail("expected a digit in the exponent");
            }
        }
        // Moves back to the number's first byte so that the offset shows where the number began;
        // "-0" also ends up here.
        if (negative || fraction || exponent) {
            pos_ = start;
            return fail("expected an unsigned integer");
        }
        std::uint64_t value = 0;
        for (char digit : digits) {
            auto d = static_cast<std::uint64_t>(digit - '0');
            // Checks before multiplying: for "18446744073709551616" the last digit 6 meets value
            // 1844674407370955161, which is above (UINT64_MAX - 6) / 10 = 1844674407370955160, so
            // it fails, while a last digit of 5 still fits.
            if (value > (UINT64_MAX - d) / 10) {
                pos_ = start;
                return fail("integer out of range");
            }
            value = value * 10 + d;
        }
        return value;
    }

    // Accepts only strings as elements: "[]" gives an empty list, and a trailing comma as in
    // ["a",] fails in read_string because each comma must be followed by another string.
    Result<std::vector<std::string>> read_string_array() {
        if (!consume('[')) {
            return fail("expected an array of strings");
        }
        std::vector<std::string> items;
        skip_whitespace();
        if (consume(']')) {
            return items;
        }
        for (;;) {
            skip_whitespace();
            auto item = read_string();
            if (!item) {
                return Error{item.error()};
            }
            items.push_back(std::move(*item));
            skip_whitespace();
            if (consume(']')) {
                return items;
            }
            if (!consume(',')) {
                return fail("expected ',' or ']'");
            }
        }
    }

    // Skips one well-formed value of any depth. Iterative, so that deep nesting cannot exhaust the stack.
    Result<void> skip_value() {
        // Works as a stack of open brackets. For {"a":[1,2]} it pushes '{' and reads the key,
        // pushes '[', reads 1, then sees ',' and reads 2. It then closes ']' and '}' in the inner
        // loop and returns once the stack is empty.
        std::string open; // the containers entered, innermost last
        for (;;) {
            skip_whitespace();
            bool complete = true;
            auto c = peek();
            if (!c) {
                return fail("expected a value");
            }
            // An empty container is a complete value at once; otherwise it is pushed and, for an
            // object, its first key and colon are read so that the next round reads that member's
            // value.
            if (*c == '{' || *c == '[') {
                ++pos_;
                skip_whitespace();
                if (!consume(*c == '{' ? '}' : ']')) {
                    open.push_back(*c);
                    complete = false;
                    if (*c == '{') {
                        if (auto key = read_member_key(); !key) {
                            return key;
                        }
                    }
                }
            } else if (*c == '"') {
                if (auto skipped = read_string(); !skipped) {
                    return Error{skipped.error()};
                }
            } else if (*c == '-' || (*c >= '0' && *c <= '9')) {
                if (auto skipped = skip_number(); !skipped) {
                    return skipped;
                }
            } else if (!consume_word("true") && !consume_word("false") && !consume_word("null")) {
                return fail("expected a value");
            }
            // A container was just opened and holds no value yet, so go round to read its first
            // element.
            if (!complete) {
                continue;
            }
            // A value ended: close every container that ends here, or move on to the next element.
            for (;;) {
                // With nothing open, the value that just ended is the whole value being skipped.
                if (open.empty()) {
                    return {};
                }
                skip_whitespace();
                char container = open.back();
                if (consume(container == '{' ? '}' : ']')) {
                    open.pop_back();
                    continue;
                }
                // After a comma the outer loop reads the next element; a trailing comma as in [1,]
                // then fails there with "expected a value".
                if (!consume(',')) {
                    return fail("expected ',' or the end of a container");
                }
                if (container == '{') {
                    skip_whitespace();
                    if (auto key = read_member_key(); !key) {
                        return key;
                    }
                }
                break;
            }
        }
    }

  private:
    // Consumes the longest run of ASCII digits and reports whether there was at least one.
    bool read_digits() {
        std::size_t start = pos_;
        while (!at_end() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            ++pos_;
        }
        return pos_ > start;
    }

    // Applies the same grammar checks as read_unsigned but keeps no value, so skipped fields may
    // hold negative, fractional or huge numbers.
    Result<void> skip_number() {
        consume('-');
        std::size_t digits_start = pos_;
        if (!read_digits()) {
            return fail("expected a number");
        }
        if (pos_ - digits_start > 1 && text_[digits_start] == '0') {
            return fail("number with a leading zero");
        }
        if (consume('.') && !read_digits()) {
            return fail("expected a digit after the decimal point");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (!consume('+')) {
                consume('-');
            }
            if (!read_digits()) {
                return fail("expected a digit in the exponent");
            }
        }
        return {};
    }

    // substr clamps at the end of the text, so a short remainder simply does not match. A letter
    // right after the word is not checked here; it then fails at the caller's next ',' or closing
    // check.
    bool consume_word(std::string_view word) {
        if (text_.substr(pos_, word.size()) == word) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    // An object member's key and the colon after it.
    Result<void> read_member_key() {
        auto key = read_string();
        if (!key) {
            return Error{key.error()};
        }
        skip_whitespace();
        if (!consume(':')) {
            return fail("expected ':'");
        }
        return {};
    }

    // Returns -1 for a non-hex character, which read_hex4 treats as failure.
    static int hex_value(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // Needs four hex digits in a row; on failure the position is left where it was.
    std::optional<std::uint32_t> read_hex4() {
        if (pos_ + 4 > text_.size()) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hex_value(text_[pos_ + i]);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        pos_ += 4;
        return value;
    }

    // Encodes a code point of at most 0x10FFFF in one to four bytes: U+00E9 gives 0xC0 | (0xE9 >>
    // 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9. read_escape never passes a surrogate, so the
    // output is well-formed.
    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // After a backslash.
    Result<void> read_escape(std::string& out) {
        if (at_end()) {
            return fail("unterminated escape");
        }
        // The escape letter is consumed before the switch, so pos_ already points at the hex
        // digits when the 'u' case breaks out to the code below.
        char c = text_[pos_++];
        switch (c) {
        case '"':
            out.push_back('"');
            return {};
        case '\\':
            out.push_back('\\');
            return {};
        case '/':
            out.push_back('/');
            return {};
        case 'b':
            out.push_back('\b');
            return {};
        case 'f':
            out.push_back('\f');
            return {};
        case 'n':
            out.push_back('\n');
            return {};
        case 'r':
            out.push_back('\r');
            return {};
        case 't':
            out.push_back('\t');
            return {};
        case 'u':
            break;
        default:
            return fail("invalid escape");
        }
        auto unit = read_hex4();
        if (!unit) {
            return fail("invalid \\u escape");
        }
        std::uint32_t code = *unit;
        // A trailing surrogate is valid only after a leading one, so on its own it is refused.
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return fail("lone trailing surrogate");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (!consume('\\') || !consume('u')) {
                return fail("lone leading surrogate");
            }
            auto low = read_hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                return fail("invalid surrogate pair");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(out, code);
        return {};
    }

    // The length of the well-formed UTF-8 sequence starting at `at` (a byte of 0x80 or more), or 0.
    std::size_t utf8_sequence_length(std::size_t at) const {
        // Makes the same range checks as the extractor's scan_sequence, but all or nothing: any
        // fault, including a sequence cut off by the end of the text, gives 0.
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
        unsigned char lead = byte(at);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0; // no overlong forms
            } else if (lead == 0xED) {
                high = 0x9F; // no surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F; // nothing above U+10FFFF
            }
        } else {
            return 0;
        }
        if (at + length > text_.size()) {
            return 0;
        }
        for (std::size_t i = 1; i < length; ++i) {
            unsigned char next = byte(at + i);
            unsigned char min = i == 1 ? low : 0x80;
            unsigned char max = i == 1 ? high : 0xBF;
            if (next < min || next > max) {
                return 0;
            }
        }
        return length;
    }

    // A view of the whole manifest text; pos_ below is the index of the next unread byte.
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads members until '}'. Each known key may appear once and is read with the type it needs; the
// value of any other key is skipped whatever its shape. Missing fields are reported only after the
// whole object is read, in the fixed order totalBytes, baseUrl, archive, parts: "{}" gives
// "missing field `totalBytes`".
Result<Manifest> read_object_form(JsonReader& reader) {
    Manifest manifest;
    bool have_total = false;
    bool have_base = false;
    bool have_archive = false;
    bool have_parts = false;
    // Duplicate and missing field errors carry no byte offset, unlike the reader's errors.
    auto duplicate = [](std::string_view key) { return Error{"duplicate field `" + std::string(key) + "`"}; };

    reader.skip_whitespace();
    if (!reader.consume('}')) {
        for (;;) {
            reader.skip_whitespace();
            auto key = reader.read_string();
            if (!key) {
                return Error{key.error()};
            }
            reader.skip_whitespace();
            if (!reader.consume(':')) {
                return reader.fail("expected ':'");
            }
            reader.skip_whitespace();
            if (*key == "totalBytes") {
                if (have_total) {
                    return duplicate(*key);
                }
                auto value = reader.read_unsigned();
                if (!value) {
                    return Error{value.error()};
                }
                manifest.totalBytes = *value;
                have_total = true;
            } else if (*key == "baseUrl" || *key == "archive") {
                // The reference picks the flag that belongs to whichever string field this key
                // names, so one branch serves both fields.
                bool& have = *key == "baseUrl" ? have_base : have_archive;
                if (have) {
                    return duplicate(*key);
                }
                auto value = reader.read_string();
                if (!value) {
                    return Error{value.error()};
                }
                (*key == "baseUrl" ? manifest.baseUrl : manifest.archive) = std::move(*value);
                have = true;
            } else if (*key == "parts") {
                if (have_parts) {
                    return duplicate(*key);
                }
                auto value = reader.read_string_array();
                if (!value) {
                    return Error{value.error()};
                }
                manifest.parts = std::move(*value);
                have_parts = true;
            } else if (auto skipped = reader.skip_value(); !skipped) {
                return Error{skipped.error()};
            }
            reader.skip_whitespace();
            if (reader.consume('}')) {
                break;
            }
            if (!reader.consume(',')) {
                return reader.fail("expected ',' or '}'");
            }
        }
    }
    const char* missing = !have_total     ? "totalBytes"
                          : !have_base    ? "baseUrl"
                          : !have_archive ? "archive"
                          : !have_parts   ? "parts"
                                          : nullptr;
    if (missing != nullptr) {
        return Error{std::string("missing field `") + missing + "`"};
    }
    return manifest;
}

// Reads the four fields by position (totalBytes, baseUrl, archive, parts), one per element, each
// followed by ',' or the closing ']'.
Result<Manifest> read_array_form(JsonReader& reader) {
    Manifest manifest;
    auto too_short = [](int count) {
        return Error{"invalid length " + std::to_string(count) +
                     ", expected struct Manifest with 4 elements"};
    };
    for (int index = 0; index < 4; ++index) {
        reader.skip_whitespace();
        // A ']' where a value is due: at index 0 this is "[]"; at a later index it comes right
        // after a comma, as in [1,].
        if (reader.consume(']')) {
            if (index == 0) {
                return too_short(0);
            }
            return reader.fail("trailing comma");
        }
        Result<void> read = [&]() -> Result<void> {
            switch (index) {
            case 0: {
                auto value = reader.read_unsigned();
                if (!value) {
                    return Error{value.error()};
                }
                manifest.totalBytes = *value;
                return {};
            }
            case 1:
            case 2: {
                auto value = reader.read_string();
                if (!value) {
                    return Error{value.error()};
                }
                (index == 1 ? manifest.baseUrl : manifest.archive) = std::move(*value);
                return {};
            }
            default: {
                auto value = reader.read_string_array();
                if (!value) {
                    return Error{value.error()};
                }
                manifest.parts = std::move(*value);
                return {};
            }
            }
        }();
        if (!read) {
            return Error{read.error()};
        }
        // A ']' after fewer than four values is too short: [1,"b"] closes after index 1 and gives
        // "invalid length 2".
        reader.skip_whitespace();
        if (reader.consume(']')) {
            if (index < 3) {
                return too_short(index + 1);
            }
            return manifest;
        }
        if (!reader.consume(',')) {
            return reader.fail("expected ',' or ']'");
        }
    }
    // Reached only when a comma followed the fourth element, whether or not a fifth value comes
    // after it.
    return reader.fail("trailing characters: more than 4 elements");
}

} // namespace

// Skips leading whitespace and lets the first byte choose the form; after the form only whitespace
// may remain, so a manifest followed by " x" fails with "trailing characters".
shell::Result<Manifest> parse_manifest(std::string_view body) {
    JsonReader reader(body);
    reader.skip_whitespace();
    // Overwritten by whichever form is read; the path that reads neither form returns before this
    // value is used.
    shell::Result<Manifest> manifest = shell::Error{""};
    if (reader.consume('{')) {
        manifest = read_object_form(reader);
    } else if (reader.consume('[')) {
        manifest = read_array_form(reader);
    } else {
        return reader.fail("invalid type: expected struct Manifest");
    }
    if (!manifest) {
        return manifest;
    }
    reader.skip_whitespace();
    if (!reader.at_end()) {
        return reader.fail("trailing characters");
    }
    return manifest;
}

// True for a single path component that holds no '/', '\\' or NUL and is not "." or "..". The
// explicit length 3 is needed because a view built from the literal alone would stop at the
// embedded NUL and leave it out of the search.
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace quintara::downloader
