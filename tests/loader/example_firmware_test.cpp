// The bundled example firmware, built by SDCC, parsed line by line must give
// the same flash image as srecord's independent converter.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loader/Aduc842_prog_utils.h"

namespace {

constexpr size_t kFlashSize = 0xF800;

std::vector<uint8_t> ImageFromParser(const std::string& path) {
    std::vector<uint8_t> image(kFlashSize, 0xFF);
    std::ifstream in(path);
    std::string line;
    int records = 0;
    while (std::getline(in, line)) {
        line += '\n';
        hexfile_str record;
        EXPECT_EQ(ParseHexLine(line.c_str(), record), 0) << line;
        if (record.type == 0x01) break;
        EXPECT_EQ(record.type, 0x00) << line;
        for (int i = 0; i < record.count; ++i) image.at(record.address + i) = record.data[i];
        ++records;
    }
    EXPECT_GT(records, 5);
    return image;
}

std::vector<uint8_t> ImageFromSrecCat(const std::string& path) {
#ifdef KORVEL_SREC_CAT_IMAGE
    // Cross-built: srec_cat ran on the build machine over the example.
    if (path == KORVEL_EXAMPLE_HEX) {
        std::ifstream made(KORVEL_SREC_CAT_IMAGE, std::ios::binary);
        return {std::istreambuf_iterator<char>(made), {}};
    }
#endif
    const auto out = std::filesystem::temp_directory_path() / ("korvel-example-" + std::to_string(::getpid()) + ".bin");
    const std::string command =
        "srec_cat '" + path + "' -intel -fill 0xFF 0x0000 0xF800 -o '" + out.string() + "' -binary 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << "srec_cat (Debian srecord) must be installed";
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(out);
    return image;
}

TEST(ExampleFirmware, ParserAgreesWithSrecCat) {
    const auto parsed = ImageFromParser(KORVEL_EXAMPLE_HEX);
    const auto reference = ImageFromSrecCat(KORVEL_EXAMPLE_HEX);
    ASSERT_EQ(reference.size(), kFlashSize);
    EXPECT_EQ(parsed, reference);
    EXPECT_EQ(parsed[0], 0x02);  // the reset vector's LJMP
}

}  // namespace
