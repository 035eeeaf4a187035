// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the system said when a port failed, kept by the device layer so that
// the user can be told why and what to do.
#include <string>

namespace korvel::device {

struct OsError {
    int Errno = 0;              // 0 with HungUp false: nothing was recorded
    bool HungUp = false;        // the line hung up (an unplugged bridge), no errno
    std::string Text;           // the system's own words (strerror, Qt's errorString())
    std::string Path;           // the device node, or the key that was asked for
    std::string Holder;         // for a busy port: the program that holds it, when known
    std::string Group;          // for a refused port: the group that owns the node
    bool NameNotFound = false;  // a network port's host name did not resolve

    bool Empty() const { return Errno == 0 && !HungUp; }
};

// The error of the calling thread's last failed open (FT_OpenEx clears it).
OsError LastOpenError();
void RecordOpenError(OsError error);

// An error for `path` with errno `code`, the system's text for it and, for a
// busy or refused node, its holder or owning group.
OsError MakeOsError(const std::string& path, int code, std::string text = {});

// The last failure of an opened port (an FT_OpenEx handle).
OsError PortLastError(void* handle);

// What its backend remarked on setting the port up (Port::SetupRemark).
std::string PortSetupRemark(void* handle);

// One Russian line (UTF-8) that says why and what to do; empty for an empty error.
std::string CauseLine(const OsError& error);

}  // namespace korvel::device
