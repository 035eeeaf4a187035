// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving the terminal text to a file: Windows-1251, every LF written as CR LF,
// no byte-order mark. The file is written beside the target under a temporary
// name and renamed over it only when everything went well, so a failed save
// leaves an existing file as it was and no stray file behind.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_encode.h"

namespace korvel::terminal {

enum class SaveStatus {
    Ok,
    OpenFailed,     // no file could be made there, or the target is read-only
    WriteFailed,    // writing or flushing the data failed (disk full, ...)
    CloseFailed,    // closing the file reported an error
    ReplaceFailed,  // the finished file could not take the target's place
};

// The log line's format for a failed save, one %s for the full file name (UTF-8);
// nullptr for Ok.
const char* SaveStatusFormat(SaveStatus status);

// Writes one file in pieces. Open, then Write any number of times, then Commit;
// a writer destroyed without a successful Commit removes its temporary file.
// The first failure sticks: later writes do nothing and return it again.
// After Commit the writer holds nothing open; Open starts another file.
class TerminalFileWriter {
public:
    TerminalFileWriter() = default;
    TerminalFileWriter(const TerminalFileWriter&) = delete;
    TerminalFileWriter& operator=(const TerminalFileWriter&) = delete;
    ~TerminalFileWriter();

    // `path` is the target's name as the file system spells it (UTF-8). An
    // existing target that is read-only (no write permission bit at all, or not
    // writable by this user) is refused with OpenFailed and left alone.
    SaveStatus Open(const std::string& path);
    SaveStatus Write(std::u16string_view text);
    SaveStatus WriteUtf8(std::string_view text);
    SaveStatus Commit();

private:
    SaveStatus AppendNarrow(std::string_view narrow);
    SaveStatus Flush();
    void Discard();

    int fd_ = -1;
    std::string target_;
    std::string temp_;
    std::string buffer_;
    std::string scratch_;
    Utf16ToCp1251Encoder encoder_;
    SaveStatus status_ = SaveStatus::OpenFailed;  // until Open succeeds
};

// The whole content at once, as UTF-16 (the pane's text) or UTF-8.
SaveStatus SaveTerminalText(const std::string& path, std::u16string_view content);
SaveStatus SaveTerminalTextUtf8(const std::string& path, std::string_view content);

// The content as UTF-16 pieces in order, written on a thread of its own while
// the calling thread runs `meanwhile` about every `period` until the file is
// done. `meanwhile` may add to the text the pieces come from, never change
// what they show: they are read on the other thread.
SaveStatus SaveTerminalPieces(const std::string& path, std::vector<std::u16string_view> pieces,
                              const std::function<void()>& meanwhile, std::chrono::milliseconds period);

}  // namespace korvel::terminal
