// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/program_file.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/path.h"
#include "text/format.h"

namespace korvel::cli {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kSdcc[] = "sdcc.exe";
constexpr char kPathListSeparator = ';';
#else
constexpr char kSdcc[] = "sdcc";
constexpr char kPathListSeparator = ':';
#endif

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

std::string Quoted(const fs::path& path) { return "\"" + platform::PathToUtf8(path) + "\""; }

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
    std::string command;
#ifdef _WIN32
    command = "cd /d " + Quoted(work.Path()) + " && ";
#else
    command = "cd " + Quoted(work.Path()) + " && ";
#endif
    command += std::string("sdcc -mmcs51 --code-size 0xF800 --debug --nooverlay -I") +
               Quoted(fs::absolute(source).parent_path()) + " " + Quoted(source.filename()) + " >" + Quoted(messages) +
               " 2>&1";
#ifdef _WIN32
    command = "\"" + command + "\"";  // cmd /c takes the whole line in quotes
#endif
    const int status = std::system(command.c_str());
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

bool SdccInstalled() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream list(path);
    std::string folder;
    while (std::getline(list, folder, kPathListSeparator)) {
        std::error_code error;
        if (!folder.empty() && fs::is_regular_file(platform::PathFromUtf8(folder) / kSdcc, error)) return true;
    }
    return false;
}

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
