// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The debugger panel's logic, for both windows: it holds the virtual board's
// processor while the panel is open, drives the debugger over it, and keeps
// what the panel shows in one view that the bindings draw as it stands.
// No toolkit: the Qt and Win32 panels are thin bindings over it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/backend/sim_controls.h"

namespace korvel::sim::debug {
class Debugger;
}

namespace korvel::app {

// The panel's commands, with the keys they answer to while the panel has the
// focus: F5, F10, F11, Shift+F11; Pause and Restart have buttons only.
enum class DebugCommand { Run, Pause, StepInto, StepOver, StepOut, Restart };

// The memories the memory view shows, in the order of its list.
enum class DebugMemory { Iram, Xram, Code, Sfr };

struct DebugPanelView {
    // The processor model runs a program: the commands work.
    bool available = false;
    // Run is under way: only Pause works, and the binding's timer calls Tick.
    bool running = false;
    // One line: where and why the program stopped, or why nothing can be done.
    std::string status;
    // The file shown ("main.c"), or "Дизассемблер" when the program has no
    // source the panel can show at this address.
    std::string sourceTitle;
    // The lines are the disassembly, not a source file's.
    bool disassembly = false;
    std::vector<std::string> lines;
    // The line the program is at (0-based); -1 when it is not among them.
    int currentLine = -1;
    // Per line: a breakpoint is set there.
    std::vector<bool> breakpoints;
    // {"PC", "0x0123"}, {"A", "0x2A"}, ...: name and value, in display order.
    std::vector<std::pair<std::string, std::string>> registers;
    DebugMemory memory = DebugMemory::Iram;
    uint32_t memoryAddress = 0;
    // 16 bytes a row: "0010  00 01 02 ... 0F  ................".
    std::vector<std::string> memoryRows;
    // Told apart from the last view: it changes whenever anything above does,
    // so a binding redraws only then.
    uint64_t generation = 0;

    bool operator==(const DebugPanelView&) const = default;
};

// A C expression's value at the current stop, as the console's print gives it.
struct DebugValue {
    bool ok = false;
    std::string text;                // "{x = 1, y = -6}", or the Russian line why not
    std::vector<std::string> notes;  // what to say besides: the XRAM is off, say
};

class DebugPanelModel {
public:
    // The key's command (virtual key codes, as the form's key handler takes
    // them); none for other keys.
    static std::optional<DebugCommand> CommandForKey(int key, bool shift);
    // The memory view's list, in DebugMemory's order.
    static const std::vector<std::string>& MemoryNames();

    // `program`: the HEX file the board was programmed from, if known; its
    // .cdb (SDCC --debug) and sources beside it give lines and names.
    DebugPanelModel(std::shared_ptr<sim::SimControls> board, std::optional<std::filesystem::path> program);
    ~DebugPanelModel();
    DebugPanelModel(const DebugPanelModel&) = delete;
    DebugPanelModel& operator=(const DebugPanelModel&) = delete;

    const DebugPanelView& View() const { return view_; }

    void Execute(DebugCommand command);
    // Sets or clears a breakpoint at a line of the view; a source line with
    // no code of its own takes the next line that has some.
    void ToggleBreakpoint(int line);
    // `address` is clipped to the memory's size, rounded down to a row.
    void ShowMemory(DebugMemory memory, uint32_t address);
    // The binding's timer, every few tens of milliseconds: while running, the
    // program runs for `seconds` of board time (the real time since the last
    // tick, so it keeps its pace); otherwise the view catches up with what
    // the window did to the board (a reset, say).
    void Tick(double seconds);

    // print EXPRESSION (`format`: 0, or one of "xdutoc" as print/x takes
    // it) and set var LVALUE = EXPRESSION, while the program is stopped;
    // not ok with the Russian line why. The view follows an assignment.
    DebugValue Evaluate(const std::string& expression, char format = 0);
    DebugValue Assign(const std::string& assignment);

    // Around the window's loader operations: the processor is let go, and
    // taken again afterwards, started afresh from the program just written
    // (`program`, when the operation wrote one).
    void Suspend();
    void Resume(std::optional<std::filesystem::path> program);

private:
    struct State;
    void Take(bool restart);
    // Runs the debugger on the held processor; false when the board has no
    // program of the model's running.
    template <typename Action>
    bool WithDebugger(Action action);
    void Stopped(const std::string& status);
    void Rebuild();

    std::shared_ptr<sim::SimControls> board_;
    std::optional<std::filesystem::path> program_;
    std::unique_ptr<sim::ProcessorHold> hold_;
    std::unique_ptr<State> state_;
    DebugPanelView view_;
};

}  // namespace korvel::app
