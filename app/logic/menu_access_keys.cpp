// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logic/menu_access_keys.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "text/utf8.h"

namespace korvel::app {
namespace {

struct FormKey {
    Cid item;
    std::string_view key;
};

// Unique within each menu, whatever the case. The speeds have none: a menu
// already goes to the item whose caption starts with the digit typed.
constexpr FormKey kFormKeys[] = {
    {Cid::MenuItemConnection, "П"},
    {Cid::MenuItemConnectionConnect, "П"},
    {Cid::N16, "Н"},
    {Cid::MenuItemConnectionNetwork, "е"},
    {Cid::MenuItemConnectionDisconnect, "О"},
    {Cid::MenuItemConnectionAutoReconnect, "а"},
    {Cid::MenuItemConnectionSimPanel, "н"},
    {Cid::MenuItemConnectionDebugger, "д"},
    {Cid::MenuItemConnectionUARTSpeed, "С"},
    {Cid::MenuItemConnectionUARTSpeedCustom, "З"},
    {Cid::MenuItemConnectionExit, "В"},

    {Cid::MenuItemOperations, "О"},
    {Cid::MenuItemOperationReset, "С"},
    {Cid::MenuItemOperationChipErase, "О"},
    {Cid::MenuItemOperationFlash, "П"},
    {Cid::MenuItemOperationFastFlash, "Б"},

    {Cid::MenuItemTerminal, "Т"},
    {Cid::MenuItemTerminalMode, "Р"},
    {Cid::MenuItemTerminalModeText, "Т"},
    {Cid::MenuItemTerminalModeBinary, "Д"},
    {Cid::MenuItemTerminalCharset, "К"},
    {Cid::MenuItemTerminalCharsetCP2511, "1"},
    {Cid::MenuItemTerminalCharsetCP8661, "8"},
    {Cid::MenuItemTerminalLineEnd, "н"},
    {Cid::MenuItemTerminalLineEndLF, "L"},
    {Cid::MenuItemTerminalLineEndCR, "R"},
    {Cid::MenuItemTerminalLineEndCRLF, "C"},
    {Cid::MenuItemTerminalLineEndNone, "Н"},
    {Cid::MenuItemTerminalAutoScroll, "А"},
    {Cid::MenuItemTerminalTimestamps, "М"},
    {Cid::MenuItemTerminalClear, "О"},
    {Cid::MenuItemTerminalSave, "С"},
    {Cid::MenuItemTerminalLiveLog, "З"},
    {Cid::MenuItemTerminalSendFile, "ф"},

    {Cid::MenuItemHelp, "м"},
    {Cid::N15, "О"},
    {Cid::MenuItemHelpGuide, "Р"},
};

struct Character {
    uint32_t codePoint;
    size_t offset, length;
};

std::vector<Character> Characters(std::string_view text) {
    std::vector<Character> characters;
    for (size_t at = 0; at < text.size();) {
        const text::Utf8Char c = text::DecodeUtf8(text.substr(at));
        characters.push_back({c.valid ? c.codePoint : 0xFFFD, at, c.length});
        at += c.length;
    }
    return characters;
}

// Lower case for the Latin and Cyrillic letters that captions use.
uint32_t Folded(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

bool IsLetterOrDigit(uint32_t c) {
    return (c >= '0' && c <= '9') || (Folded(c) >= 'a' && Folded(c) <= 'z') || (c >= 0x400 && c <= 0x4FF);
}

uint32_t KeyOf(std::string_view key) { return key.empty() ? 0 : Folded(text::DecodeUtf8(key).codePoint); }

// Where the key goes in `characters`: at the start of a word if it can.
std::optional<size_t> KeyPosition(const std::vector<Character>& characters, uint32_t key) {
    std::optional<size_t> first;
    for (size_t i = 0; i < characters.size(); ++i) {
        if (Folded(characters[i].codePoint) != key) continue;
        if (i == 0 || !IsLetterOrDigit(characters[i - 1].codePoint)) return i;
        if (!first) first = i;
    }
    return first;
}

}  // namespace

std::string_view FormAccessKey(Cid item) {
    for (const FormKey& entry : kFormKeys)
        if (entry.item == item) return entry.key;
    return {};
}

bool SameAccessKey(std::string_view a, std::string_view b) { return !a.empty() && KeyOf(a) == KeyOf(b); }

std::string ChooseAccessKey(std::string_view caption, std::span<const std::string> taken) {
    const std::vector<Character> characters = Characters(caption);
    const auto free = [&](const Character& c) {
        if (!IsLetterOrDigit(c.codePoint)) return false;
        const std::string key(caption.substr(c.offset, c.length));
        for (const std::string& other : taken)
            if (SameAccessKey(key, other)) return false;
        return true;
    };
    for (bool wordStartsOnly : {true, false}) {
        for (size_t i = 0; i < characters.size(); ++i) {
            const bool wordStart = i == 0 || !IsLetterOrDigit(characters[i - 1].codePoint);
            if ((wordStart || !wordStartsOnly) && free(characters[i]))
                return std::string(caption.substr(characters[i].offset, characters[i].length));
        }
    }
    return {};
}

std::string MarkedCaption(std::string_view caption, std::string_view accessKey) {
    const std::vector<Character> characters = Characters(caption);
    const std::optional<size_t> key = accessKey.empty() ? std::nullopt : KeyPosition(characters, KeyOf(accessKey));
    std::string marked;
    for (size_t i = 0; i < characters.size(); ++i) {
        if (key == i) marked += '&';
        const std::string_view piece = caption.substr(characters[i].offset, characters[i].length);
        if (piece == "&") marked += '&';
        marked += piece;
    }
    return marked;
}

}  // namespace korvel::app
