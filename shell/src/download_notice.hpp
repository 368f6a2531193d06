#pragma once
// The short notice the workstation shows in its window when a download ends: where a
// saved file went, or that it was not saved and why.

#include "fw/app.hpp"

#include <string>

namespace quellor {

// The notice's text, in Arabic; file names and folders are isolated so that they keep
// their own direction inside the right-to-left sentence.
std::string download_notice_text(const fw::DownloadOutcome& outcome);

// Shows the notice in the window whose page started the download, else in the main window.
void show_download_notice(const fw::AppHandle& app, const fw::DownloadOutcome& outcome);

} // namespace quellor
