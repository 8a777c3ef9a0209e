// The one rule for text in tables: it is UTF-8. A table in another encoding (Latin-1, say) is
// refused where it is read, naming the row and column, before any work is done, so that the
// CSV and JSON written and the texts handed to Python and R are always valid.
#pragma once

#include <cstddef>
#include <string>

namespace kelvora::study {

// The offset of the first byte of `text` that does not begin or continue a UTF-8 character
// (overlong forms, surrogates and code points past U+10FFFF count as such), or npos when the
// whole text is UTF-8.
size_t FirstNonUtf8(const std::string& text);

// "is not UTF-8 text (byte 0xE9 at position 3): save the table as UTF-8", for the byte of
// `text` at `at`.
std::string NotUtf8(const std::string& text, size_t at);

}  // namespace kelvora::study
