// The data files of the fingerprint diagnostics: names built from numbers only, the trace
// report text exactly, and files that are written whole or not at all.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "diagnostics/data_files.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

TEST(DiagnosticsFilesTest, NamesAreBuiltFromTheNumbers) {
    TemplateRecord t;
    t.userId = 4000000000u; // shown unsigned
    t.fingerNumber = 65535;
    t.templateNumber = 255;
    EXPECT_EQ(TemplateFileName(3000000000u, t), "3000000000_4000000000_65535_255.dat");

    TraceResult r;
    r.startTimeMs = 0xFFFFFFFFu; // shown signed
    r.matchResult = -1;
    EXPECT_EQ(TraceFileStem(7, r), "7_-1_-1");
    r.startTimeMs = 2000;
    r.matchResult = 42;
    EXPECT_EQ(TraceFileStem(4294967295u, r), "4294967295_2000_42");

    EXPECT_EQ(AccessControlFileName(537198625u), "537198625_acInfo.config");
}

TEST(DiagnosticsFilesTest, AnEmptyFolderIsTheCurrentDirectory) {
    // Not "/5_acInfo.config" in the filesystem root.
    EXPECT_EQ(DataFilePath("", "5_acInfo.config"), std::filesystem::path("5_acInfo.config"));
    EXPECT_EQ(DataFilePath("out", "a.dat"), std::filesystem::path("out/a.dat"));
    EXPECT_EQ(DataFilePath("out/", "a.dat"), std::filesystem::path("out/a.dat"));
}

TEST(DiagnosticsFilesTest, TraceReportText) {
    TraceResult none;
    none.matchResult = -1;
    none.startTimeMs = 1000;
    none.endTimeMs = 1250;
    EXPECT_EQ(TraceReportText(none), "Match Result: -1\n"
                                     "Total Match: 0 times\n"
                                     "Elapsed Time: 250 msec\n\n");

    TraceResult two;
    two.matchResult = 17;
    two.startTimeMs = 4294967000u; // the terminal's counter wraps during the identification
    two.endTimeMs = 200;
    // The first value unsigned, the other two signed.
    two.matches = {{3000000000u, 0xFFFFFFFEu, 5}, {17, 3, 0x80000000u}};
    EXPECT_EQ(TraceReportText(two), "Match Result: 17\n"
                                    "Total Match: 2 times\n"
                                    "Elapsed Time: 496 msec\n\n"
                                    "0: 3000000000_-2 5\n"
                                    "1: 17_3 -2147483648\n");
}

TEST(DiagnosticsFilesTest, AFileIsWrittenWholeOrNotAtAll) {
    test::TempFolder folder;
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 0, 255};
    FilesWritten files;
    WriteDataFile(folder / "a.dat", bytes, files);
    // Replacing keeps nothing of the old content.
    test::WriteBytes(folder / "b.dat", std::vector<std::uint8_t>(100, 9));
    WriteDataFile(folder / "b.dat", bytes, files);
    WriteDataFile(folder / "missing" / "c.dat", bytes, files);
    EXPECT_EQ(files.written,
              (std::vector<std::filesystem::path>{folder / "a.dat", folder / "b.dat"}));
    EXPECT_EQ(files.skipped, (std::vector<std::filesystem::path>{folder / "missing" / "c.dat"}));
    EXPECT_EQ(test::ReadBytes(folder / "a.dat"), bytes);
    EXPECT_EQ(test::ReadBytes(folder / "b.dat"), bytes);

    // A folder that cannot be written to keeps no temporary file either.
    if (::geteuid() != 0) {
        ::chmod((folder / "").c_str(), 0500);
        FilesWritten denied;
        WriteDataFile(folder / "d.dat", bytes, denied);
        ::chmod((folder / "").c_str(), 0700);
        EXPECT_EQ(denied.skipped.size(), 1u);
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 2u);
}

} // namespace
} // namespace orvane
