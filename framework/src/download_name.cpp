/*
 * Turns a suggested download name into a file name and reserves a file under it.
 * safe_download_name sanitises the name, and numbered_download_name puts " (n)" before the
 * extension. reserve_download_file creates candidates n = 0, 1, 2... exclusively until one does
 * not exist yet, then leaves that empty file for the download.
 */
#include "fw/download_name.hpp"

#include "fw/unique_fd.hpp"
#include "fw/utf8.hpp"

#include <cerrno>
#include <fcntl.h>

namespace fw {
namespace {

constexpr std::string_view kFallbackName = "download";
// A longer "extension" is more likely part of the name than a file type.
constexpr std::size_t kMaxExtensionBytes = 32;
constexpr unsigned kMaxCandidates = 10000;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

struct SplitName {
    std::string_view stem;
    std::string_view extension; // with its dot, or empty
};

SplitName split_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    // A dot at the start (".profile") gives no extension, and a tail longer than the limit, dot
    // included, stays in the stem.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxExtensionBytes) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// `stem` + `suffix` + `extension`, with the stem shortened to fit the length limit.
std::string fit(std::string_view stem, std::string_view suffix, std::string_view extension) {
    const std::size_t fixed = suffix.size() + extension.size();
    // Only the stem shrinks, at a character boundary; when suffix and extension alone reach the
    // limit the stem is dropped.
    std::string out(utf8_prefix(stem, fixed < kMaxFileNameBytes ? kMaxFileNameBytes - fixed : 0));
    out += suffix;
    out += extension;
    return out;
}

} // namespace

std::string safe_download_name(std::string_view suggested) {
    std::string name;
    name.reserve(suggested.size());
    for (const char c : suggested) {
        const auto byte = static_cast<unsigned char>(c);
        // Separators and control bytes become '_'; bytes from 0x80 up pass unchanged, e.g.
        // "a/b\n.txt" gives "a_b_.txt".
        name += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) ? '_' : c;
    }
    std::string_view view = name;
    while (!view.empty() && (view.front() == '.' || is_blank(view.front()))) view.remove_prefix(1);
    while (!view.empty() && is_blank(view.back())) view.remove_suffix(1);
    // After leading dots and blanks and trailing blanks go, a name that was only those, such as
    // "..", becomes "download".
    if (view.empty()) return std::string(kFallbackName);
    const auto [stem, extension] = split_extension(view);
    return fit(stem, {}, extension);
}

std::string numbered_download_name(std::string_view name, unsigned n) {
    if (n == 0) return std::string(name);
    const auto [stem, extension] = split_extension(name);
    // E.g. "report.pdf" with n 2 gives "report (2).pdf".
    return fit(stem, " (" + std::to_string(n) + ")", extension);
}

Result<std::filesystem::path> reserve_download_file(const std::filesystem::path& dir, std::string_view suggested) {
    const std::string name = safe_download_name(suggested);
    for (unsigned n = 0; n < kMaxCandidates; ++n) {
        std::filesystem::path candidate = dir / numbered_download_name(name, n);
        // O_EXCL makes the existence check and the creation one step, so two downloads cannot
        // reserve one name.
        UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd) {
            if (const int error = fd.close(); error != 0) return Error{os_error_text(error)};
            return candidate;
        }
        // Only a name already taken moves on to the next number; any other error stops at once.
        if (errno != EEXIST) return Error{os_error_text(errno)};
    }
    return Error{"no free file name for `" + name + "` in " + dir.string()};
}

} // namespace fw
