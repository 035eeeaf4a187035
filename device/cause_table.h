// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every reason the program gives for a port that failed, as data: which
// failures each row answers, the line the log shows (with its parameters),
// and for the user's guide what it means and what to do. The log's cause line
// and the guide's error section are both made from this one table.
#include <array>
#include <span>
#include <string>

#include "device/os_error.h"

namespace korvel::device {

// Which ports a row speaks of: a network board (rfc2217://) or a local one.
enum class CauseScope { Network, Local, Any };

// What a failure must carry for a row to answer it.
enum class CauseTrigger {
    Errno,         // one of the row's codes
    HungUp,        // a hung-up line, or one of the row's codes
    NameNotFound,  // a network name that did not resolve
    Anything,      // the last row: whatever the others left
};

struct CauseRow {
    const char* key;  // stable, for the guide's anchors
    CauseScope scope;
    CauseTrigger trigger;
    std::array<int, 3> codes;  // errno values; 0 fills the unused places
    // Where a user can meet it: "Linux", "Windows", or nullptr on both.
    const char* systems;
    // The log line. Parameters: {port} the path or serial number, {address}
    // a network port's host:port, {host} its host, {system} " (the system's
    // words)" or nothing, {words} the words bare, {holder} " — the holding
    // program" or nothing, {group} the port's group, {errno} the code.
    const char* line;
    const char* meaning;  // for the guide: what happened
    const char* todo;     // for the guide: what to do
    // The guide's example of the words: nullptr for the system's text of the
    // first code.
    const char* exampleWords;
};

// In the order they are tried: the first row that answers a failure gives its line.
std::span<const CauseRow> CauseTable();

// The row that answers `error` (never null for a failure that is not Empty()).
const CauseRow* FindCause(const OsError& error);

// The row's line with the parameters of `error` filled in.
std::string FillCause(const CauseRow& row, const OsError& error);

// A failure that the row answers, with example parameters, for the guide.
OsError CauseExample(const CauseRow& row);

}  // namespace korvel::device
