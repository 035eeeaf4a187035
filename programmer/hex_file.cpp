#include "hex_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "format.h"

namespace korvel::programmer {
namespace {

using text::Format;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads one line of at most kMaxLineLength bytes, NUL bytes included, into
// `line`; a CR before the line feed is dropped, as a text-mode read does.
// Returns false at the end of the file.
bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c = 0;
    while (line.size() < size_t(kMaxLineLength) && (c = std::fgetc(file)) != EOF) {
        line += char(c);
        if (c == '\n') break;
    }
    if (line.size() >= 2 && line.back() == '\n' && line[line.size() - 2] == '\r') {
        line.erase(line.size() - 2, 1);
    }
    return !line.empty();
}

HexFile Refuse(std::string message) {
    HexFile result;
    result.error = std::move(message);
    return result;
}

// "Плохой HEX файл: <what>. Прошивка невозможна." — every refusal of a line.
HexFile BadFile(const std::string& what) {
    return Refuse("Плохой HEX файл: " + what + ". Прошивка невозможна.");
}

}  // namespace

HexFile ReadHexFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return Refuse(Format("Не получается открыть файл '%s'.", path.c_str()));

    HexFile result;
    std::string line;
    for (int lineNumber = 1; ReadLine(file.get(), line); ++lineNumber) {
        // Editors on Windows may start the file with a UTF-8 byte-order mark.
        if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        // A NUL inside the line ends the text there, so it fails the line-feed test.
        const size_t textLength = std::strlen(line.c_str());
        if (textLength == 0 || line[textLength - 1] != '\n') {
            return BadFile(Format("отсутствует перевод строки в конце (строка %d)", lineNumber));
        }
        hexfile_str record;
        const int parsed = ParseHexLine(line.c_str(), record);
        if (parsed == -1) {
            return BadFile(Format("Несоответствие INTEL HEX FORMAT на строке %d", lineNumber));
        }
        if (parsed == -2) {
            return BadFile(Format("Несоответствие контрольной суммы на строке %d", lineNumber));
        }
        switch (record.type) {
            case 0x00:
                if (result.records.size() == kMaxRecords) {
                    return BadFile(Format("слишком много записей (строка %d)", lineNumber));
                }
                result.records.push_back({record, lineNumber});
                continue;
            case 0x02:  // extended segment address
            case 0x04:  // extended linear address
                if (record.count != 2) {
                    return BadFile(Format("Несоответствие INTEL HEX FORMAT на строке %d", lineNumber));
                }
                if (record.data[0] != 0 || record.data[1] != 0) {
                    return BadFile(Format("адрес за пределами 64 КБ на строке %d", lineNumber));
                }
                continue;
            case 0x03:  // start addresses mean nothing to the loader
            case 0x05:
                continue;
            default:  // end of file, or a type that ends the data
                result.ok = true;
                return result;
        }
    }
    result.ok = true;
    return result;
}

}  // namespace korvel::programmer
