// The one UTF-8 reading of the program, and the one rendering of system errors.

#include "fw/result.hpp"
#include "fw/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using std::string;

// Each case holds raw bytes and whether they must be accepted. The valid cases sit just inside the
// limits of each sequence length, and the invalid ones just outside.
TEST(Utf8, WellFormedOnly) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    // The one-byte case is built with an explicit length because a plain literal would stop at the
    // NUL and give an empty view.
    const Case cases[] = {
        {"", true},
        {std::string_view("\0", 1), true},
        {"\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80", true},
        {"\xed\x9f\xbf\xee\x80\x80", true}, // around the surrogates
        {"\xf4\x8f\xbf\xbf", true},         // U+10FFFF
        {"\xc1\xbf", false},                // overlong
        {"\xc2", false},                    // cut short
        {"\xc2\xc0", false},
        {"\xe0\x9f\xbf", false}, // overlong
        {"\xed\xbf\xbf", false}, // a surrogate
        {"\xf0\x8f\xbf\xbf", false},
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\xfe", false},
        {"\x80", false}, // a lone continuation byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fw::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(string(c.bytes));
    }
}

// The text is 1+2+3+4+1 = 11 bytes. A start inside a sequence, on a byte that cannot begin one, at
// index 11 (past the end), or on a sequence the view cuts short all give 0.
TEST(Utf8, SequenceLengthAtEachPosition) {
    const std::string_view text = "a\xd8\xb9\xe2\x82\xac\xf0\x9f\x98\x80\xff";
    EXPECT_EQ(fw::utf8_sequence_length(text, 0), 1u);
    EXPECT_EQ(fw::utf8_sequence_length(text, 1), 2u);  // ع
    EXPECT_EQ(fw::utf8_sequence_length(text, 2), 0u);  // inside it
    EXPECT_EQ(fw::utf8_sequence_length(text, 3), 3u);  // €
    EXPECT_EQ(fw::utf8_sequence_length(text, 6), 4u);  // an emoji
    EXPECT_EQ(fw::utf8_sequence_length(text, 10), 0u); // not UTF-8
    EXPECT_EQ(fw::utf8_sequence_length(text, 11), 0u); // past the end
    // Cutting the view to 8 bytes leaves only 2 of the 4 bytes that start at index 6.
    EXPECT_EQ(fw::utf8_sequence_length(text.substr(0, 8), 6), 0u); // cut short
}

// The prefix is the longest one within max_bytes that ends on a character boundary. A limit of 3
// would end inside the 2-byte character, so it falls back to "ab". A limit of 7 stops before the
// 4-byte character at index 4, since 4+4 = 8.
TEST(Utf8, PrefixNeverSplitsACharacter) {
    const std::string_view text = "ab\xd8\xb9\xf0\x9f\x98\x80";
    struct Case {
        std::size_t max_bytes;
        std::string_view prefix;
    };
    const Case cases[] = {
        {0, ""}, {1, "a"}, {2, "ab"}, {3, "ab"}, {4, "ab\xd8\xb9"}, {5, "ab\xd8\xb9"}, {7, "ab\xd8\xb9"},
        {8, text}, {100, text},
    };
    for (const Case& c : cases) EXPECT_EQ(fw::utf8_prefix(text, c.max_bytes), c.prefix) << c.max_bytes;
}

// The expected descriptions are the system C library's wording for these numbers, so this test
// holds only where that wording matches.
TEST(OsErrorText, SystemDescriptionAndNumber) {
    EXPECT_EQ(fw::os_error_text(13), "Permission denied (os error 13)");
    EXPECT_EQ(fw::os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(fw::os_error_text(28), "No space left on device (os error 28)");
}

} // namespace
