// File names for downloads: kept inside the download folder, never overwriting.

#include "fw/download_name.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct NameCase {
    std::string suggested;
    std::string safe;
};

// Test listings show the expected name (its length when long), not the struct's raw bytes.
void PrintTo(const NameCase& c, std::ostream* out) {
    if (c.safe.size() <= 40) *out << '"' << c.safe << '"';
    else *out << c.safe.size() << "-byte name";
}

class SafeName : public testing::TestWithParam<NameCase> {};

TEST_P(SafeName, StaysOneEntryOfTheFolder) {
    EXPECT_EQ(fw::safe_download_name(GetParam().suggested), GetParam().safe);
}

const std::string kArabic = "تقرير";  // 10 bytes of two-byte letters

INSTANTIATE_TEST_SUITE_P(
    Table, SafeName,
    testing::Values(NameCase{"sales_report_today.csv", "sales_report_today.csv"},
                    NameCase{"تقرير المبيعات.csv", "تقرير المبيعات.csv"},
                    NameCase{"../../.bashrc", "_.._.bashrc"},
                    NameCase{"/etc/passwd", "_etc_passwd"},
                    NameCase{"..\\..\\boot.ini", "_.._boot.ini"},
                    NameCase{".hidden.csv", "hidden.csv"},
                    NameCase{"  . report.csv  ", "report.csv"},
                    NameCase{"a\nb\tc\x7f.csv", "a_b_c_.csv"},
                    NameCase{"..", "download"},
                    NameCase{"", "download"},
                    NameCase{" / ", "_"},
                    // Too long: the stem is cut on a character boundary, the extension kept.
                    NameCase{std::string(300, 'x') + ".csv", std::string(251, 'x') + ".csv"},
                    NameCase{[] {
                                 std::string s;
                                 for (int i = 0; i < 30; ++i) s += kArabic;
                                 return s + ".csv";
                             }(),
                             [] {
                                 std::string s;
                                 for (int i = 0; i < 25; ++i) s += kArabic;
                                 return s + ".csv"; // 250 bytes: half of the next letter would fit, none of it is kept
                             }()}),
    // Cases are numbered: the names themselves are not valid test names.
    [](const testing::TestParamInfo<NameCase>& info) { return "case" + std::to_string(info.index); });

TEST(NumberedName, CountsBeforeTheExtension) {
    const std::vector<std::pair<std::string, unsigned>> inputs{
        {"sales.csv", 0}, {"sales.csv", 1}, {"sales.csv", 12}, {"README", 2}, {"archive.tar.gz", 1}};
    const std::vector<std::string> expected{"sales.csv", "sales (1).csv", "sales (12).csv", "README (2)", "archive.tar (1).gz"};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(fw::numbered_download_name(inputs[i].first, inputs[i].second), expected[i]);
    }
    const std::string longest = std::string(251, 'x') + ".csv";
    const std::string numbered = fw::numbered_download_name(longest, 7);
    EXPECT_EQ(numbered.size(), fw::kMaxFileNameBytes);
    EXPECT_EQ(numbered, std::string(247, 'x') + " (7).csv");
}

class ReserveFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quellor-downloads-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_;
};

TEST_F(ReserveFile, TakesTheNameThenTheNextFreeNumberLeavingOthersUntouched) {
    std::ofstream(dir_ / "sales.csv") << "first";
    std::ofstream(dir_ / "sales (2).csv") << "third";
    const auto second = fw::reserve_download_file(dir_, "sales.csv");
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second.value(), dir_ / "sales (1).csv");
    EXPECT_EQ(fs::file_size(second.value()), 0u);
    const auto fourth = fw::reserve_download_file(dir_, "sales.csv");
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth.value(), dir_ / "sales (3).csv");
    EXPECT_EQ(read(dir_ / "sales.csv"), "first");
    EXPECT_EQ(read(dir_ / "sales (2).csv"), "third");
}

TEST_F(ReserveFile, ADanglingLinkCountsAsTaken) {
    fs::create_symlink(dir_ / "elsewhere.csv", dir_ / "report.csv");
    const auto reserved = fw::reserve_download_file(dir_, "report.csv");
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved.value(), dir_ / "report (1).csv");
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere.csv"));
}

TEST_F(ReserveFile, APageNameCannotLeaveTheFolder) {
    const auto reserved = fw::reserve_download_file(dir_, "../escape.csv");
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved.value().parent_path(), dir_);
    EXPECT_EQ(reserved.value().filename(), "_escape.csv");
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.csv"));
}

TEST_F(ReserveFile, SimultaneousReservationsGetDistinctFiles) {
    std::vector<fs::path> paths(8);
    std::vector<std::thread> threads;
    for (auto& path : paths) {
        threads.emplace_back([&path, this] {
            if (auto reserved = fw::reserve_download_file(dir_, "sales.csv")) path = reserved.value();
        });
    }
    for (auto& thread : threads) thread.join();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 8);
}

TEST_F(ReserveFile, AFolderThatCannotBeWrittenIsAnError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    const auto reserved = fw::reserve_download_file(dir_, "sales.csv");
    fs::permissions(dir_, fs::perms::owner_all);
    ASSERT_FALSE(reserved);
    EXPECT_EQ(reserved.error().message, "Permission denied (os error 13)");
}

TEST_F(ReserveFile, AMissingFolderIsAnError) {
    const auto reserved = fw::reserve_download_file(dir_ / "missing", "sales.csv");
    ASSERT_FALSE(reserved);
    EXPECT_EQ(reserved.error().message, "No such file or directory (os error 2)");
}

} // namespace
