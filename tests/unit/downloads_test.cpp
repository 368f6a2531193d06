// Which downloads are kept, and what the workstation says when one ends.

#include "download_notice.hpp"
#include "fw/downloads.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = fw::DownloadOutcome::Kind;

TEST(DownloadAllowed, OnlyTheBuiltInPageKeepsItsDownloads) {
    struct Case {
        std::string page, uri;
        bool allowed;
    };
    const Case cases[] = {
        // The reports' export: a blob the built-in page made.
        {"app://localhost/index.html", "blob:app://localhost/6f1c0c9e-1f0b-4c1e-9d35-0d1f4a6b2c11", true},
        {"app://localhost/index.html#customer-display", "app://localhost/assets/logo.png", true},
        // A remote page, whatever it downloads.
        {"http://127.0.0.1:8080/", "blob:http://127.0.0.1:8080/6f1c", false},
        {"https://pos.example.com/x", "https://pos.example.com/big.bin", false},
        {"https://pos.example.com/x", "blob:app://localhost/6f1c", false},
        // The built-in page sent elsewhere for a file, or handing over one it did not make.
        {"app://localhost/index.html", "http://198.51.100.7/big.bin", false},
        {"app://localhost/index.html", "blob:https://evil.example/6f1c", false},
        {"app://localhost/index.html", "data:text/plain,hello", false},
        {"app://localhost/index.html", "", false},
        // No page at all, or a page whose address only looks built-in.
        {"", "blob:app://localhost/6f1c", false},
        {"about:blank", "blob:app://localhost/6f1c", false},
        {"https://app://localhost/", "blob:app://localhost/6f1c", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fw::download_allowed(c.page, c.uri), c.allowed) << c.page << " -> " << c.uri;
    }
}

TEST(DownloadNotice, NamesTheFileAndItsFolderOrSaysWhyNot) {
    const std::string fsi = "\u2068", pdi = "\u2069";
    struct Case {
        fw::DownloadOutcome outcome;
        std::string text;
    };
    const Case cases[] = {
        {{Kind::Saved, "main", "sales_report_today.csv", "/home/layla/Downloads", ""},
         "تم حفظ الملف " + fsi + "sales_report_today.csv" + pdi + " في " + fsi + "/home/layla/Downloads" + pdi},
        {{Kind::Saved, "main", "تقرير.csv", "/home/layla/تنزيلات", ""},
         "تم حفظ الملف " + fsi + "تقرير.csv" + pdi + " في " + fsi + "/home/layla/تنزيلات" + pdi},
        {{Kind::Failed, "main", "sales.csv", "/home/layla/Downloads", ""},
         "تعذّر حفظ الملف " + fsi + "sales.csv" + pdi + " في " + fsi + "/home/layla/Downloads" + pdi},
        {{Kind::Failed, "main", "", "/home/layla/Downloads", ""},
         "تعذّر حفظ الملف في " + fsi + "/home/layla/Downloads" + pdi},
        {{Kind::TooLarge, "main", "big.bin", "/home/layla/Downloads", ""},
         "لم يُحفظ الملف " + fsi + "big.bin" + pdi + ": حجمه أكبر من 64 ميغابايت"},
        {{Kind::Refused, "main", "", "/home/layla/Downloads", "http://127.0.0.1:8080"},
         "رُفض تنزيل ملف من " + fsi + "http://127.0.0.1:8080" + pdi + ": لا يحفظ النظام إلا ملفات صفحاته"},
    };
    for (const Case& c : cases) EXPECT_EQ(quellor::download_notice_text(c.outcome), c.text);
}

} // namespace
