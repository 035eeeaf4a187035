#include "programmer/hex_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/file.h"
#include "text/format.h"

namespace korvel::programmer {
namespace {

using text::Format;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads one line of at most kMaxLineLength bytes, NUL bytes included, into
// `line`; a CR before the line feed is dropped, as a text-mode read does, and
// does not count toward the limit. Returns false at the end of the file or on
// a read error (told apart by ferror).
bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c = 0;
    while (line.size() < size_t(kMaxLineLength) && (c = std::fgetc(file)) != EOF) {
        if (c == '\r') {
            const int next = std::fgetc(file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, file);
        }
        line += char(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

HexFile Refuse(std::string message) { return HexFile::Fail(std::move(message)); }

// "Плохой HEX файл: <what>. Прошивка невозможна." — every refusal of a line.
HexFile BadFile(const std::string& what) { return Refuse("Плохой HEX файл: " + what + ". Прошивка невозможна."); }

// Which line wrote each byte of program memory (0: none yet) and what, so that
// two records that disagree about a byte are caught before anything is sent.
class MemoryMap {
public:
    explicit MemoryMap(uint32_t size) : line_(size, 0), value_(size, 0) {}

    // The line that wrote another value at `address`, or 0.
    int Conflict(uint32_t address, uint8_t value) const {
        return line_[address] != 0 && value_[address] != value ? line_[address] : 0;
    }
    void Set(uint32_t address, uint8_t value, int line) {
        line_[address] = line;
        value_[address] = value;
        written_ = true;
    }
    bool Empty() const { return !written_; }

private:
    std::vector<int> line_;
    std::vector<uint8_t> value_;
    bool written_ = false;
};

}  // namespace

HexFile ReadHexFile(const std::string& path, HexMemory target) {
    const auto cannotOpen = [&] { return Refuse(Format("Не получается открыть файл '%s'.", path.c_str())); };
    // A folder opens too on Linux, and reads as an empty file.
    std::unique_ptr<std::FILE, FileCloser> file(platform::OpenStream(path, "rb"));
    if (!file || !platform::IsRegularFile(file.get())) return cannotOpen();

    std::vector<HexRecord> records;
    const bool program = target == HexMemory::Program;
    const uint32_t memorySize = program ? kProgramMemorySize : kDataMemorySize;
    MemoryMap memory(memorySize);
    uint32_t base = 0;  // from the last extended segment address record
    std::string line;
    int lineNumber = 1;
    for (; ReadLine(file.get(), line); ++lineNumber) {
        if (std::ferror(file.get())) return cannotOpen();  // not a short last line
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
        if (record.type == 0x01) break;  // end of file: the rest is not read
        switch (record.type) {
            case 0x00: {
                const uint32_t start = base + record.address;
                if (start + record.count > memorySize) {
                    return BadFile(Format("данные за пределами памяти %s (выше 0x%04X) на строке %d",
                                          program ? "программ" : "данных", unsigned(memorySize - 1), lineNumber));
                }
                for (uint32_t i = 0; i < record.count; ++i) {
                    if (const int earlier = memory.Conflict(start + i, record.data[i])) {
                        return BadFile(Format("строки %d и %d записывают разные данные по адресу 0x%04X", earlier,
                                              lineNumber, unsigned(start + i)));
                    }
                    memory.Set(start + i, record.data[i], lineNumber);
                }
                if (records.size() == kMaxRecords) {
                    return BadFile(Format("слишком много записей (строка %d)", lineNumber));
                }
                record.address = uint16_t(start);
                records.push_back({record, lineNumber});
                continue;
            }
            case 0x02:  // extended segment address: the base is the segment times 16
            case 0x04:  // extended linear address
                if (record.count != 2) {
                    return BadFile(Format("Несоответствие INTEL HEX FORMAT на строке %d", lineNumber));
                }
                if (record.type == 0x04 && (record.data[0] != 0 || record.data[1] != 0)) {
                    return BadFile(Format("адрес за пределами 64 КБ на строке %d", lineNumber));
                }
                base = record.type == 0x02 ? (uint32_t{record.data[0]} << 8 | record.data[1]) * 16 : 0;
                continue;
            case 0x03:  // start addresses mean nothing to the loader
            case 0x05: continue;
            default:
                return BadFile(Format("неизвестный тип записи %02X на строке %d", unsigned(record.type), lineNumber));
        }
    }
    if (std::ferror(file.get())) return cannotOpen();
    if (memory.Empty()) return BadFile("в файле нет данных для записи");
    return HexFile::Ok(std::move(records));
}

}  // namespace korvel::programmer
