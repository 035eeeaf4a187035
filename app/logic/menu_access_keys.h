// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Menu access keys (the underlined letter that Alt and the letter choose),
// kept apart from the captions: a caption stays the item's own text, and a
// binding marks the key only where it draws the menu.
#include <span>
#include <string>
#include <string_view>

#include "app/logic/components.h"

namespace korvel::app {

// The form's items' keys: one character of the caption, unique among the
// item's siblings; empty for items without one (separators, the speeds).
std::string_view FormAccessKey(Cid item);

// A key for an item made at run time: the first character of `caption` that
// none of `taken` holds, preferring one that starts a word; empty when every
// letter and digit of it is taken.
std::string ChooseAccessKey(std::string_view caption, std::span<const std::string> taken);

// The same key whatever its case, as menus match it.
bool SameAccessKey(std::string_view a, std::string_view b);

// The caption as Qt and Win32 menus read it: '&' doubled to show as itself,
// and a single '&' before the key where it starts a word, else before its first
// occurrence. A key that the caption lacks marks nothing.
std::string MarkedCaption(std::string_view caption, std::string_view accessKey);

}  // namespace korvel::app
