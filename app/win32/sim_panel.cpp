// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/sim_panel.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/win32/tool_window.h"
#include "app/win32/win32_text.h"
#include "app/win32/window_binding.h"
#include "chip/aduc842.h"
#include "text/format.h"

namespace korvel::app::win32 {
namespace {

constexpr wchar_t kClassName[] = L"KorvelSimPanel";
constexpr double kMaxVolts = chip::kVref;  // the converter's full scale
constexpr int kSliderSteps = 2500;         // millivolts
constexpr UINT_PTR kRefreshTimer = 1;

// Control ids.
constexpr int kSwitchBase = 0x100;  // + port * 8 + bit
constexpr int kSliderBase = 0x200;  // + channel
constexpr int kVoltsBase = 0x300;   // + channel
constexpr int kSupplyId = 0x400;
constexpr int kSpiId = 0x401;

// Places: the ports' rows at fixed pitches; the boxes below stack under
// them, and the width grows to the widest text in the font the system gives.
constexpr int kLedLeft = 60, kLedPitch = 40, kPortsTop = 44, kPortPitch = 40, kLedSize = 14;
constexpr int kAdcPitch = 26, kRow = 18, kGap = 8, kBoxHead = 20, kMinWidth = 440;
constexpr wchar_t kPortsCaption[] = L"Порты (горит: высокий уровень; флажок: вывод замкнут на землю)";
constexpr wchar_t kSupplyCaption[] = L"Питание ниже порога монитора";
constexpr wchar_t kSpiCaption[] = L"SPI: принимаемый байт  0x";
// The widest texts that the outputs' lines take.
constexpr wchar_t kWidestCounter[] = L"Счётчик интервалов: 00:00:00 + 127/128";
constexpr wchar_t kWidestClock[] = L"Частота ядра: 00.000000 МГц";

RECT LedRect(int port, int bit) {
    const int column = 7 - bit;  // bit 7 on the left
    const int left = kLedLeft + column * kLedPitch;
    const int top = kPortsTop + port * kPortPitch;
    return RECT{left, top, left + kLedSize, top + kLedSize};
}

std::wstring Format(const wchar_t* format, auto... values) {
    wchar_t text[128];
    std::swprintf(text, 128, format, values...);
    return text;
}

}  // namespace

SimPanel::SimPanel(std::shared_ptr<sim::SimControls> controls, HWND owner) : controls_(std::move(controls)) {
    RegisterToolWindowClass(kClassName);
    font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
    hwnd_ = CreateWindowExW(0, kClassName, L"Панель виртуального стенда", kToolWindowStyle, 0, 0, kMinWidth, kMinWidth,
                            owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    BindWindow(hwnd_, this);
    const SIZE client = Build();
    PlaceBeside(hwnd_, owner, client);
    SetTimer(hwnd_, kRefreshTimer, kRefreshMs, nullptr);
    Refresh();
}

SimPanel::~SimPanel() {
    UnbindWindow(hwnd_);
    DestroyWindow(hwnd_);
    DeleteObject(font_);
}

void SimPanel::Show() {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd_);
}

int SimPanel::TextWidth(const wchar_t* text) const { return win32::TextWidth(hwnd_, font_, text); }

SIZE SimPanel::Build() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto make = [&](const wchar_t* windowClass, const std::wstring& text, DWORD style, int x, int y, int w, int h,
                          int id = 0, DWORD exStyle = 0) {
        HWND control = CreateWindowExW(exStyle, windowClass, text.c_str(), style | WS_CHILD | WS_VISIBLE, x, y, w, h,
                                       hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return control;
    };
    // A box's caption sits after a margin on each side; a line of text
    // inside starts 12 pixels in from the box.
    const int width = std::max({kMinWidth, TextWidth(kPortsCaption) + 40, TextWidth(kWidestCounter) + 48,
                                TextWidth(kWidestClock) + 48, 2 * (TextWidth(L"PWM0: 100.0 %") + 24)});
    const int boxWidth = width - 16, lineWidth = width - 40, half = lineWidth / 2;

    const int portsBottom = kPortsTop + 3 * kPortPitch + kLedSize + 2 + 16 + kGap;
    make(L"BUTTON", kPortsCaption, BS_GROUPBOX, 8, 4, boxWidth, portsBottom - 4);
    for (int bit = 0; bit < 8; ++bit) {
        const RECT led = LedRect(0, bit);
        make(L"STATIC", std::to_wstring(bit), SS_CENTER, led.left - 4, 24, kLedSize + 8, 14);
    }
    for (int port = 0; port < 4; ++port) {
        make(L"STATIC", Format(L"P%d", port), 0, 20, kPortsTop + port * kPortPitch + 8, 30, 14);
        // Made from the left (bit 7), the order in which Tab goes through them.
        for (int bit = 7; bit >= 0; --bit) {
            const RECT led = LedRect(port, bit);
            switches_[port][bit] = make(L"BUTTON", L"", BS_AUTOCHECKBOX | WS_TABSTOP, led.left, led.bottom + 2, 16, 16,
                                        kSwitchBase + port * 8 + bit);
        }
    }

    const int adcBox = portsBottom + kGap, adcTop = adcBox + kBoxHead, adcBottom = adcTop + 8 * kAdcPitch + 4;
    make(L"BUTTON", L"Входы АЦП, В", BS_GROUPBOX, 8, adcBox, boxWidth, adcBottom - adcBox);
    for (int ch = 0; ch < 8; ++ch) {
        const int y = adcTop + ch * kAdcPitch;
        make(L"STATIC", Format(L"ADC%d", ch), 0, 20, y + 4, 40, 14);
        sliders_[ch] = make(TRACKBAR_CLASSW, L"", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, 64, y, width - 64 - 96, 22,
                            kSliderBase + ch);
        SendMessageW(sliders_[ch], TBM_SETRANGEMIN, FALSE, 0);
        SendMessageW(sliders_[ch], TBM_SETRANGEMAX, FALSE, kSliderSteps);
        SendMessageW(sliders_[ch], TBM_SETPAGESIZE, 0, 100);
        volts_[ch] =
            make(L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, width - 88, y + 2, 64, 18, kVoltsBase + ch);
    }

    const int outBox = adcBottom + kGap, outTop = outBox + kBoxHead;
    for (int i = 0; i < 2; ++i) {
        dacs_[i] = make(L"STATIC", L"", 0, 20 + i * half, outTop, half - 4, 14);
        pwms_[i] = make(L"STATIC", L"", 0, 20 + i * half, outTop + kRow, half - 4, 14);
    }
    tic_ = make(L"STATIC", L"", 0, 20, outTop + 2 * kRow, lineWidth, 14);
    clock_ = make(L"STATIC", L"", 0, 20, outTop + 3 * kRow, lineWidth, 14);
    supply_ = make(L"BUTTON", kSupplyCaption, BS_AUTOCHECKBOX | WS_TABSTOP, 20, outTop + 4 * kRow,
                   TextWidth(kSupplyCaption) + 24, 16, kSupplyId);
    const int spiLabel = TextWidth(kSpiCaption) + 2;
    make(L"STATIC", kSpiCaption, 0, 20, outTop + 5 * kRow + 4, spiLabel, 14);
    spi_ = make(L"EDIT", L"", ES_AUTOHSCROLL | ES_UPPERCASE | WS_TABSTOP | WS_BORDER, 22 + spiLabel,
                outTop + 5 * kRow + 2, 32, 18, kSpiId);
    SendMessageW(spi_, EM_SETLIMITTEXT, 2, 0);
    const int outBottom = outTop + 6 * kRow + kGap;
    // Created after the controls it frames: below them in the order that Tab follows.
    make(L"BUTTON", L"Выходы", BS_GROUPBOX, 8, outBox, boxWidth, outBottom - outBox);

    make(L"STATIC", L"Не моделируется:", 0, 8, outBottom + kGap, lineWidth, 14);
    notes_ = make(L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 8,
                  outBottom + kGap + kRow, boxWidth, 80);

    const sim::SimPanelState state = controls_->State();
    updating_ = true;
    for (int ch = 0; ch < 8; ++ch) SetAdc(ch, state.adcVolts[ch]);
    for (int port = 0; port < 4; ++port)
        for (int bit = 0; bit < 8; ++bit)
            SendMessageW(switches_[port][bit], BM_SETCHECK, (state.pulledLow[port] >> bit) & 1 ? BST_CHECKED : 0, 0);
    SendMessageW(supply_, BM_SETCHECK, state.supplyLow ? BST_CHECKED : BST_UNCHECKED, 0);
    SetWindowTextW(spi_, Format(L"%02X", state.spiInput).c_str());
    updating_ = false;
    return SIZE{width, outBottom + kGap + kRow + 80 + kGap};
}

// Shows `volts` on the trackbar and in the edit; the board gets them from the callers.
void SimPanel::SetAdc(int channel, double volts) {
    const bool was = updating_;
    updating_ = true;
    SendMessageW(sliders_[channel], TBM_SETPOS, TRUE,
                 std::lround(std::clamp(volts, 0.0, kMaxVolts) / kMaxVolts * kSliderSteps));
    if (GetFocus() != volts_[channel]) SetWindowTextW(volts_[channel], Wide(text::Decimal(volts, 3)).c_str());
    updating_ = was;
}

void SimPanel::OnCommand(int id, int code, HWND control) {
    if (updating_) return;
    if (id >= kSwitchBase && id < kSwitchBase + 32 && code == BN_CLICKED) {
        const int port = (id - kSwitchBase) / 8, bit = (id - kSwitchBase) % 8;
        controls_->SetPinLow(port, bit, SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
        Refresh();
    } else if (id == kSupplyId && code == BN_CLICKED) {
        controls_->SetSupplyLow(SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
    } else if (id >= kVoltsBase && id < kVoltsBase + 8 && code == EN_CHANGE) {
        wchar_t text[32] = {};
        GetWindowTextW(control, text, 32);
        std::replace(text, text + 32, L',', L'.');
        wchar_t* end = nullptr;
        const double volts = std::wcstod(text, &end);
        if (end != text && *end == L'\0' && volts >= 0.0 && volts <= 5.0) {
            controls_->SetAdcVolts(id - kVoltsBase, volts);
            SetAdc(id - kVoltsBase, volts);
        }
    } else if (id == kSpiId && code == EN_CHANGE) {
        wchar_t text[8] = {};
        GetWindowTextW(control, text, 8);
        wchar_t* end = nullptr;
        const unsigned long byte = std::wcstoul(text, &end, 16);
        if (end != text && *end == L'\0' && byte <= 0xFF) controls_->SetSpiInput(static_cast<uint8_t>(byte));
    }
}

void SimPanel::Refresh() {
    const sim::SimPanelState s = controls_->State();
    for (int port = 0; port < 4; ++port) {
        const uint8_t lit = s.running ? s.pins[port] : 0;
        if (lit != lit_[port]) {
            for (int bit = 0; bit < 8; ++bit) {
                const RECT led = LedRect(port, bit);
                if (((lit ^ lit_[port]) >> bit) & 1) InvalidateRect(hwnd_, &led, FALSE);
            }
            lit_[port] = lit;
        }
    }
    const auto setText = [](HWND control, const std::wstring& text) {
        wchar_t old[128] = {};
        GetWindowTextW(control, old, 128);
        if (text != old) SetWindowTextW(control, text.c_str());
    };
    for (int i = 0; i < 2; ++i) {
        setText(dacs_[i], Format(L"DAC%d: ", i) + Wide(text::Decimal(s.dacVolts[i], 3)) + L" В");
        setText(pwms_[i], s.pwmDuty[i] < 0
                              ? Format(L"PWM%d: выкл.", i)
                              : Format(L"PWM%d: ", i) + Wide(text::Decimal(100.0 * s.pwmDuty[i], 1)) + L" %");
    }
    setText(tic_, Format(L"Счётчик интервалов: %02d:%02d:%02d + %d/128", s.hour, s.minute, s.second, s.hundredths));
    setText(clock_, s.running ? L"Частота ядра: " + Wide(text::Decimal(s.coreClockHz / 1e6, 6)) + L" МГц"
                              : std::wstring(L"Программа не выполняется"));
    while (notesShown_ < static_cast<int>(s.notModelled.size())) {
        const std::wstring note = Wide(s.notModelled[static_cast<size_t>(notesShown_++)]);
        SendMessageW(notes_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(note.c_str()));
    }
}

void SimPanel::PaintLeds(HDC dc) {
    for (int port = 0; port < 4; ++port)
        for (int bit = 0; bit < 8; ++bit) {
            const RECT led = LedRect(port, bit);
            const bool high = (lit_[port] >> bit) & 1;
            HBRUSH brush = CreateSolidBrush(high ? RGB(0xE0, 0x30, 0x30) : RGB(0x40, 0x20, 0x20));
            HPEN pen = CreatePen(PS_SOLID, 1, high ? RGB(0x60, 0, 0) : RGB(0x20, 0, 0));
            const HGDIOBJ oldBrush = SelectObject(dc, brush);
            const HGDIOBJ oldPen = SelectObject(dc, pen);
            Ellipse(dc, led.left, led.top, led.right, led.bottom);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(pen);
            DeleteObject(brush);
        }
}

LRESULT SimPanel::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kRefreshTimer) Refresh();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            PaintLeds(dc);
            EndPaint(hwnd_, &ps);
            return 0;
        }
        case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)); return 0;
        case WM_HSCROLL:
            for (int ch = 0; ch < 8; ++ch)
                if (reinterpret_cast<HWND>(lParam) == sliders_[ch] && !updating_) {
                    const auto position = SendMessageW(sliders_[ch], TBM_GETPOS, 0, 0);
                    const double volts = kMaxVolts * static_cast<double>(position) / kSliderSteps;
                    controls_->SetAdcVolts(ch, volts);
                    SetAdc(ch, volts);
                }
            return 0;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_CLOSE: ShowWindow(hwnd_, SW_HIDE); return 0;  // shown again from the menu
        default: break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace korvel::app::win32
