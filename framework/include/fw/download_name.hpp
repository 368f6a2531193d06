#pragma once
// Where a page's download lands inside the download folder: a file name that stays
// inside the folder, and a fresh name when one is taken, so that nothing is overwritten.

#include "fw/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace fw {

// The longest file name that Linux file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A page-supplied name made safe as one entry of a folder: path separators and
// control characters become "_", leading dots and surrounding blanks go, the length
// fits kMaxFileNameBytes (cut on a UTF-8 boundary, extension kept). Never empty:
// nothing usable left gives "download".
std::string safe_download_name(std::string_view suggested);

// The n-th candidate for `name`: itself for 0, else "stem (n).ext"
// ("sales.csv", "sales (1).csv", "sales (2).csv"), still within kMaxFileNameBytes.
// `name` must already be safe.
std::string numbered_download_name(std::string_view name, unsigned n);

// Creates an empty file in `dir` under the first free candidate of the safe form of
// `suggested` and gives its path. The file is created exclusively, so neither an
// existing file nor another download started at the same moment is ever overwritten.
Result<std::filesystem::path> reserve_download_file(const std::filesystem::path& dir, std::string_view suggested);

} // namespace fw
