// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/program_file.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/command.h"
#include "platform/path.h"
#include "text/format.h"

namespace korvel::cli {
namespace {

namespace fs = std::filesystem;

// A folder of its own, gone with the object.
class TemporaryFolder {
public:
    TemporaryFolder() {
        static std::atomic<unsigned> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        std::error_code error;
        path_ = fs::temp_directory_path(error) /
                text::Format("korvel-%llx-%u", static_cast<unsigned long long>(stamp), counter++);
        fs::create_directories(path_, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The compiler's first line that names an error, else its first line.
std::string FirstError(const fs::path& messages) {
    std::ifstream in(messages);
    std::string line, first;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (first.empty()) first = line;
        if (line.find("error") != std::string::npos) return line;
    }
    return first.empty() ? "sdcc завершился с ошибкой" : first;
}

Result<ProgramFile> Compile(const fs::path& source) {
    if (!SdccInstalled()) return Result<ProgramFile>::Fail(kSdccMissing);
    const TemporaryFolder work;
    const std::string name = platform::PathToUtf8(source.stem());
    std::error_code error;
    fs::copy_file(source, work.Path() / source.filename(), error);
    if (error)
        return Result<ProgramFile>::Fail(text::Format("файл «%s» не прочитать", platform::PathToUtf8(source).c_str()));
    // In the temporary folder, the source's own folder searched for its
    // headers: the .ihx, .cdb and the listings stay out of the students' folder.
    const fs::path messages = work.Path() / "sdcc.txt";
    const int status = platform::RunIn(work.Path(),
                                       "sdcc -mmcs51 --code-size 0xF800 --debug --nooverlay -I" +
                                           platform::QuotedPath(fs::absolute(source).parent_path()) + " " +
                                           platform::QuotedPath(source.filename()),
                                       messages);
    const fs::path ihx = work.Path() / (name + ".ihx");
    if (status != 0 || !fs::exists(ihx)) return Result<ProgramFile>::Fail("не компилируется: " + FirstError(messages));
    const programmer::HexFile hex = programmer::ReadHexFile(platform::PathToUtf8(ihx));
    if (!hex) return Result<ProgramFile>::Fail(hex.error());
    ProgramFile program;
    program.records = hex.value();
    program.info = sim::debug::DebugInfo::Beside(ihx);
    return Result<ProgramFile>::Ok(std::move(program));
}

}  // namespace

bool SdccInstalled() { return platform::OnPath("sdcc"); }

Result<ProgramFile> LoadProgram(const std::string& path) {
    const fs::path file = platform::PathFromUtf8(path);
    if (file.extension() == ".c") return Compile(file);
    const programmer::HexFile hex = programmer::ReadHexFile(path);
    if (!hex) return Result<ProgramFile>::Fail(hex.error());
    ProgramFile program;
    program.records = hex.value();
    program.info = sim::debug::DebugInfo::Beside(file);
    return Result<ProgramFile>::Ok(std::move(program));
}

}  // namespace korvel::cli
