#include "fw/downloads.hpp"

#include "fw/access.hpp"

namespace fw {

// Only built-in pages may download, and only built-in content, including a blob URL such as
// "blob:app:...".
bool download_allowed(std::string_view page_url, std::string_view download_uri) {
    if (!is_builtin_content(page_url)) return false;
    constexpr std::string_view kBlob = "blob:";
    if (download_uri.starts_with(kBlob)) download_uri.remove_prefix(kBlob.size());
    return is_builtin_content(download_uri);
}

} // namespace fw
