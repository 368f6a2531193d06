#include "fw/context.hpp"

#include <charconv>

namespace fw {
namespace {

bool parse_number(std::string_view text, unsigned long& out) {
    // Refuses empty fields and leading zeros such as "01" but accepts "0"; from_chars must consume
    // the whole field, so "1a" or a value overflowing unsigned long fails.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool valid_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    // The `<=` lets the part after the last dot be checked too, so "a..b" or a trailing dot fails
    // on an empty part.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (part.empty()) return false;
        for (char c : part) {
            const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!ok) return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    SemVer v;
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(v.build)) return std::nullopt;
        text = text.substr(0, plus);
    }
    // The '-' is searched only after the build was cut off, so a hyphen inside "1.0.0+x-y" is not
    // taken as a pre-release.
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        v.pre_release = std::string(text.substr(dash + 1));
        if (!valid_identifiers(v.pre_release)) return std::nullopt;
        text = text.substr(0, dash);
    }
    const auto dot1 = text.find('.');
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return std::nullopt;
    if (!parse_number(text.substr(0, dot1), v.major) || !parse_number(text.substr(dot1 + 1, dot2 - dot1 - 1), v.minor) ||
        !parse_number(text.substr(dot2 + 1), v.patch)) {
        return std::nullopt;
    }
    return v;
}

std::string SemVer::to_string() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) out += "-" + pre_release;
    if (!build.empty()) out += "+" + build;
    return out;
}

} // namespace fw
