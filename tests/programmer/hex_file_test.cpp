// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "programmer/hex_file.h"
#include "tests/support/hex_line.h"

namespace {

using korvel::programmer::HexFile;
using korvel::programmer::ReadHexFile;
using korvel::test_support::HexLine;

class TempFile {
public:
    explicit TempFile(const std::string& content) {
        path_ = (std::filesystem::temp_directory_path() /
                 ("korvel-hex-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++) + ".hex"))
                    .string();
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::string path_;
};

const std::string kData1 = ":03000000020030CB\n";  // 3 bytes at 0x0000
const std::string kData2 = ":0100100042AD\n";      // 1 byte at 0x0010
const std::string kEof = ":00000001FF\n";

std::string Refusal(const std::string& what) { return "Плохой HEX файл: " + what + ". Прошивка невозможна."; }

struct FileCase {
    const char* name;
    std::string content;
    std::string error;                  // empty: accepted
    std::vector<int> recordLines = {};  // lines of the stored records, when accepted
};

TEST(HexFile, ReadsOrRefusesWholeFiles) {
    const FileCase cases[] = {
        {"two records", kData1 + kData2 + kEof, "", {1, 2}},
        {"CR LF line ends", ":03000000020030CB\r\n:00000001FF\r\n", "", {1}},
        {"byte-order mark at the start", "\xEF\xBB\xBF" + kData1 + kData2 + kEof, "", {1, 2}},
        {"byte-order mark on a later line", kData1 + "\xEF\xBB\xBF" + kData2 + kEof,
         Refusal("Несоответствие INTEL HEX FORMAT на строке 2")},
        {"a CR before the line feed does not count toward the limit",
         kData1.substr(0, kData1.size() - 1) + std::string(1021 - (kData1.size() - 1), ' ') + "\r\n" + kEof,
         "",
         {1}},
        {"overlapping records that agree", kData1 + HexLine(0x0001, {0x00, 0x30}) + kEof, "", {1, 2}},
        {"last byte of program memory", HexLine(0xF7FF, {0x42}) + kEof, "", {1}},
        {"empty file", "", Refusal("в файле нет данных для записи")},
        {"end-of-file record first", kEof + kData1, Refusal("в файле нет данных для записи")},
        {"only an empty data record", HexLine(0x0000, {}) + kEof, Refusal("в файле нет данных для записи")},
        {"data past the program memory", kData1 + HexLine(0xF7FF, {0x01, 0x02}) + kEof,
         Refusal("данные за пределами памяти программ (выше 0xF7FF) на строке 2")},
        {"unknown record type", kData1 + HexLine(0x0000, {}, 0x06) + kData2 + kEof,
         Refusal("неизвестный тип записи 06 на строке 2")},
        {"overlapping records that disagree", kData1 + kData2 + HexLine(0x0002, {0x31}) + kEof,
         Refusal("строки 1 и 3 записывают разные данные по адресу 0x0002")},
        {"text after the end-of-file record is not read", kData1 + kEof + "garbage\n", "", {1}},
        {"zero extended linear address skipped, lines keep their numbers",
         ":020000040000FA\n" + kData1 + kData2 + kEof,
         "",
         {2, 3}},
        {"zero extended segment address skipped", ":020000020000FC\n" + kData1 + kEof, "", {2}},
        {"start addresses skipped", ":04000003000000F009\n" + kData1 + ":0400000500000000F7\n" + kEof, "", {2}},
        {"no final line feed", kData1 + ":00000001FF", Refusal("отсутствует перевод строки в конце (строка 2)")},
        {"no colon", kData1 + "03000000020030CB\n" + kEof, Refusal("Несоответствие INTEL HEX FORMAT на строке 2")},
        {"bad checksum", kData1 + kData2 + ":03000000020030CC\n" + kEof,
         Refusal("Несоответствие контрольной суммы на строке 3")},
        {"blank line between records", kData1 + "\n" + kData2 + kEof,
         Refusal("Несоответствие INTEL HEX FORMAT на строке 2")},
        {"extended linear address beyond 64 kB", kData1 + ":020000040001F9\n" + kData2 + kEof,
         Refusal("адрес за пределами 64 КБ на строке 2")},
        {"extended segment base past the program memory", ":020000020F806D\n" + kData1 + kEof,
         Refusal("данные за пределами памяти программ (выше 0xF7FF) на строке 2")},
        {"line longer than 1022 characters", kData1 + ":" + std::string(1100, '0') + "\n" + kEof,
         Refusal("отсутствует перевод строки в конце (строка 2)")},
        {"NUL byte inside a line", kData1 + ":0300" + std::string(1, '\0') + "000020030CB\n" + kEof,
         Refusal("отсутствует перевод строки в конце (строка 2)")},
        {"binary garbage",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10) +
             "\n",
         Refusal("отсутствует перевод строки в конце (строка 1)")},
        {"text that is not a HEX file", "Hello, world\n", Refusal("Несоответствие INTEL HEX FORMAT на строке 1")},
    };
    for (const auto& c : cases) {
        TempFile file(c.content);
        const HexFile result = ReadHexFile(file.path());
        EXPECT_EQ(result.ok(), c.error.empty()) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        if (result.ok()) {
            std::vector<int> lines;
            for (const auto& r : result.value()) lines.push_back(r.line);
            EXPECT_EQ(lines, c.recordLines) << c.name;
        }
    }
}

TEST(HexFile, CannotOpen) {
    // A folder opens with fopen on Linux and reads as an empty file.
    // /proc/self/mem is a regular file whose first read fails (nothing is mapped at 0).
    for (const std::string path :
         {"/nonexistent-korvel/firmware.hex", "/tmp", "/tmp/", "/dev/null", "/proc/self/mem"}) {
        const HexFile result = ReadHexFile(path);
        EXPECT_FALSE(result.ok()) << path;
        EXPECT_EQ(result.error(), "Не получается открыть файл '" + path + "'.");
    }
}

TEST(HexFile, ExtendedSegmentBaseIsTheSegmentTimesSixteen) {
    TempFile file(":020000020F7C71\n" + kData1 + HexLine(0x0000, {0x00, 0x00}, 0x02) + kData2 + kEof);
    const HexFile result = ReadHexFile(file.path());
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result.value().size(), 2u);
    EXPECT_EQ(result.value()[0].record.address, 0xF7C0);
    EXPECT_EQ(result.value()[1].record.address, 0x0010);
}

TEST(HexFile, HugeFileIsRefusedWithoutHoldingItAll) {
    // 70,000 valid data records: more than a 64 kB chip can take even one byte
    // a record. Refused at the record past the limit.
    std::string content;
    content.reserve(70000 * 14);
    for (int i = 0; i < 70000; ++i) content += kData2;
    content += kEof;
    TempFile file(content);
    const HexFile result = ReadHexFile(file.path());
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error(), Refusal("слишком много записей (строка 65537)"));
}

}  // namespace
