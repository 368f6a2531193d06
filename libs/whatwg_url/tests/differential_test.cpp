// Differential test: every input of the Node-generated corpus
// (gen_corpus.mjs) must parse to the same fields as Node's URL class, or
// fail in both.
#include <gtest/gtest.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "whatwg_url/url.hpp"

namespace {

#ifdef WHATWG_URL_CORPUS
constexpr const char* kCorpus = WHATWG_URL_CORPUS;
#else
constexpr const char* kCorpus = "";  // node was not available
#endif

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(unescape(field));
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

constexpr const char* kFieldNames[] = {"href", "protocol", "username", "password", "hostname",
                                       "port", "pathname", "search", "hash"};

// The fields in the shape of Node's URL getters. search and hash are "" for
// both an absent and an empty query/fragment there; href tells them apart.
std::vector<std::string> fields_of(const whatwg::Url& u) {
    const auto prefixed = [](const char* p, const std::optional<std::string>& v) {
        return v && !v->empty() ? p + *v : std::string();
    };
    return {u.href(),
            u.scheme + ":",
            u.username,
            u.password,
            u.host ? u.host->serialize() : std::string(),
            u.port ? std::to_string(*u.port) : std::string(),
            u.path_string(),
            prefixed("?", u.query),
            prefixed("#", u.fragment)};
}

// Places where Node 20's URL (ada 2.9.2) departs from the WHATWG URL
// Standard. Each rule is narrow and checks that its condition really holds;
// excluded records are counted and reported rather than passed silently.
enum Departure {
    kNone,
    kOpaqueBaseFragment,
    kNonSpecialDotDot,
    kFileDriveLetterPrefix,
    kIdnaBidi,
    kIdnaAsciiAceLabel,
    kDepartureCount
};

constexpr const char* kDepartureNames[] = {
    "",
    // "no scheme state": with a base that has an opaque path, only input
    // starting with '#' is accepted. Node also accepts relative input that
    // merely contains a '#' later on ("x#y" against "sc:opaque").
    "Node accepts relative input containing '#' against a base with an opaque path",
    // "path state": a ".." segment at the end appends an empty segment, "so
    // for input /usr/.. the result is / and not a lack of a path". Node drops
    // the path of some non-special URLs instead ("sc://h/.." gives "sc://h",
    // "sc:/a/%2e%2e/.." gives "sc:"; the Standard "sc://h/" and "sc:/").
    "Node leaves an empty path for a non-special URL whose path ends in '..'",
    // "shorten a URL's path" keeps path[0] of a file URL only when it is a
    // normalized Windows drive letter, i.e. exactly two code points such as
    // "C:". Node keeps any first segment that starts with one
    // ("file:///a:b/../x" gives "file:///a:b/x", the Standard "file:///x").
    "Node never pops a first file path segment that merely starts with a drive letter",
    // UTS #46 CheckBidi applies the RFC 5893 rules to every label of a Bidi
    // domain name (one with an R, AL or AN character): "א.1" and "١.com" fail
    // since "1" and "١" do not start with L, R or AL. ICU does this; Node
    // checks only labels that contain R or AL characters.
    "Node's IDNA skips the Bidi rule for labels without R/AL characters",
    // Since Unicode 15.1 UTS #46 rejects an ACE label whose Punycode decodes
    // to ASCII only ("xn--xn--a-" decodes to "xn--a"); ICU does, Node does not.
    "Node's IDNA accepts ACE labels that decode to ASCII only",
};

bool contains_dot_dot_segment(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s.find("..") != std::string::npos || s.find(".%2e") != std::string::npos ||
           s.find("%2e.") != std::string::npos || s.find("%2e%2e") != std::string::npos;
}

// UTS #46 error bits ICU reports for `domain` with the URL Standard's flags,
// less those for the checks the Standard turns off.
uint32_t uts46_errors(const std::string& domain) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    if (U_FAILURE(status)) return ~0u;
    char out[1024];
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out, sizeof out, &info,
                           &status);
    uidna_close(idna);
    if (U_FAILURE(status)) return ~0u;
    return info.errors & ~uint32_t(UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                   UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                   UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4);
}

bool has_ascii_only_ace_label(const std::string& host) {
    std::istringstream in(host);
    std::string label;
    while (std::getline(in, label, '.'))
        if (label.size() > 4 && label.compare(0, 4, "xn--") == 0 && label.back() == '-') return true;
    return false;
}

// f: the corpus fields; f[3..11] are Node's href ... hash.
Departure classify(const std::string& input, const whatwg::Url* base, const std::optional<whatwg::Url>& got,
                   const std::vector<std::string>& f) {
    if (f[2] != "1") return kNone;
    const std::string& node_href = f[3];
    const std::string& hostname = f[7];
    const std::string& pathname = f[9];

    if (!got && base && base->opaque_path) {
        const auto first = std::find_if(input.begin(), input.end(),
                                        [](char ch) { return static_cast<unsigned char>(ch) > 0x20; });
        if (first != input.end() && *first != '#' && input.find('#') != std::string::npos)
            return kOpaqueBaseFragment;
    }

    if (got && !got->is_special() && got->path == std::vector<std::string>{""} && pathname.empty() &&
        contains_dot_dot_segment(input)) {
        whatwg::Url without_path = *got;
        without_path.path.clear();
        if (without_path.href() == node_href) return kNonSpecialDotDot;
    }

    if (got && got->scheme == "file" && contains_dot_dot_segment(input) && pathname.size() > 4 &&
        std::isalpha(static_cast<unsigned char>(pathname[1])) && pathname[2] == ':' && pathname[3] != '/') {
        // Same URL apart from the path.
        const std::string prefix = "file://" + hostname;
        const std::string ours = got->href();
        if (node_href.compare(0, prefix.size() + pathname.size(), prefix + pathname) == 0 &&
            ours == prefix + got->path_string() + node_href.substr(prefix.size() + pathname.size()))
            return kFileDriveLetterPrefix;
    }

    if (!got && !hostname.empty() && !whatwg::parse(node_href)) {
        // The rest of the URL must be fine: with another host it parses the
        // same in both.
        std::string prefix = f[4] + "//";
        if (!f[5].empty() || !f[6].empty()) prefix += f[5] + (f[6].empty() ? "" : ":" + f[6]) + "@";
        if (node_href.compare(0, prefix.size() + hostname.size(), prefix + hostname) != 0) return kNone;
        const std::string swapped = prefix + "example.com" + node_href.substr(prefix.size() + hostname.size());
        const auto swapped_url = whatwg::parse(swapped);
        if (!swapped_url || swapped_url->href() != swapped) return kNone;

        const uint32_t errors = uts46_errors(hostname);
        if (errors == UIDNA_ERROR_BIDI) return kIdnaBidi;
        if (errors != 0 && has_ascii_only_ace_label(hostname)) return kIdnaAsciiAceLabel;
    }
    return kNone;
}

TEST(WhatwgUrlDifferential, MatchesNodeUrl) {
    if (kCorpus[0] == '\0')
        GTEST_SKIP() << "node was not found when configuring: the differential corpus was not "
                        "generated, so the comparison with Node's URL did not run";
    std::ifstream file(kCorpus);
    ASSERT_TRUE(file) << "corpus missing: " << kCorpus
                      << " (it is made by the whatwg_url_corpus build target)";

    // WHATWG_URL_DIFF_SHOW=n prints the first n mismatches (default 25).
    const char* show_env = std::getenv("WHATWG_URL_DIFF_SHOW");
    const size_t show = show_env ? std::strtoul(show_env, nullptr, 10) : 25;
    size_t records = 0, mismatches = 0, accepted = 0;
    size_t excluded[kDepartureCount] = {};
    std::ostringstream report;
    std::string line;
    while (std::getline(file, line)) {
        const auto f = split_tabs(line);
        ASSERT_EQ(f.size(), 12u) << "malformed corpus line: " << line;
        ++records;
        const std::string& base_text = f[0];
        const std::string& input = f[1];
        const bool expect_ok = f[2] == "1";
        accepted += expect_ok;

        std::optional<whatwg::Url> base;
        if (!base_text.empty()) base = whatwg::parse(base_text);
        std::optional<whatwg::Url> got;
        if (base_text.empty() || base) got = whatwg::parse(input, base ? &*base : nullptr);

        std::string problem;
        if (!base_text.empty() && !base) {
            problem = "  base did not parse\n";
        } else if (got.has_value() != expect_ok) {
            problem = expect_ok ? "  node: " + f[3] + "\n  ours: failure\n"
                                : "  node: failure\n  ours: " + got->href() + "\n";
        } else if (got) {
            const auto ours = fields_of(*got);
            for (size_t i = 0; i < ours.size(); ++i)
                if (ours[i] != f[3 + i])
                    problem += std::string("  ") + kFieldNames[i] + ": node \"" + escape(f[3 + i]) +
                               "\" ours \"" + escape(ours[i]) + "\"\n";
        }
        if (!problem.empty()) {
            if (const Departure d = classify(input, base ? &*base : nullptr, got, f); d != kNone) {
                ++excluded[d];
                continue;
            }
            if (++mismatches <= show) {
                report << "input \"" << escape(input) << "\"";
                if (!base_text.empty()) report << " base \"" << base_text << "\"";
                report << "\n" << problem;
            }
        }
    }
    std::cout << "[ corpus   ] " << records << " inputs (" << accepted << " valid in Node), "
              << mismatches << " mismatches\n";
    for (int d = 1; d < kDepartureCount; ++d)
        std::cout << "[ corpus   ] excluded " << excluded[d] << ": " << kDepartureNames[d] << "\n";
    EXPECT_GT(records, 1000u);
    EXPECT_EQ(mismatches, 0u) << "first mismatches:\n" << report.str();
}

}  // namespace
