// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/simulator_notes.h"

#include <mutex>

namespace korvel::device {
namespace {

std::mutex& NotesMutex() {
    static std::mutex mutex;
    return mutex;
}

SimulatorNotes& Notes() {
    static SimulatorNotes notes;
    return notes;
}

}  // namespace

bool IsSimulatorSerial(const std::string& serialNumber) { return serialNumber == kSimulatorSerial; }

void SetSimulatorNotes(SimulatorNotes notes) {
    std::lock_guard lock(NotesMutex());
    Notes() = std::move(notes);
}

std::string TakeSimulatorFlashError() {
    std::lock_guard lock(NotesMutex());
    return Notes().takeFlashError ? Notes().takeFlashError() : std::string();
}

std::shared_ptr<SimControls> SimulatorControls() {
    std::lock_guard lock(NotesMutex());
    return Notes().controls;
}

bool SimulatorProgramEmpty() {
    std::lock_guard lock(NotesMutex());
    return Notes().programEmpty && Notes().programEmpty();
}

}  // namespace korvel::device
