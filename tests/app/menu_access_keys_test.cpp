// SPDX-License-Identifier: GPL-3.0-or-later
// Menu access keys in the toolkit-free menu model, as both windows draw them:
// one per item, unique within each menu whatever the case, a character of the
// caption, and the captions themselves left as the form gives them.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/logic/Korvel2_form.h"
#include "app/logic/menu_access_keys.h"
#include "app/logic/menu_model.h"

namespace korvel::app {
namespace {

// What a menu shows for a marked caption: "&&" is '&', a single '&' marks.
std::string Shown(const std::string& marked) {
    std::string shown;
    for (size_t i = 0; i < marked.size(); ++i) {
        if (marked[i] == '&' && i + 1 < marked.size()) ++i;
        shown += marked[i];
    }
    return shown;
}

bool IsSpeed(Cid id) { return FindMenuForm(id)->parent == Cid::MenuItemConnectionUARTSpeed; }

TEST(MenuAccessKeys, EveryFormItemHasOneUniqueInItsMenuAndItsCaptionStays) {
    const MenuModel model;
    for (const MenuItemForm& form : MenuForm()) {
        const MenuModel::Item& item = model.Get(form.id);
        SCOPED_TRACE(ComponentName(form.id));
        EXPECT_EQ(item.caption, form.caption);
        if (item.separator) {
            EXPECT_TRUE(item.accessKey.empty());
            continue;
        }
        // The speeds go by the digit a menu matches first; every other item has a key.
        if (!IsSpeed(form.id) || form.id == Cid::MenuItemConnectionUARTSpeedCustom) {
            ASSERT_FALSE(item.accessKey.empty());
            const std::string marked = MarkedCaption(item.caption, item.accessKey);
            EXPECT_EQ(Shown(marked), item.caption);
            EXPECT_NE(marked.find("&" + item.accessKey), std::string::npos) << marked;
        }
        for (Cid sibling : model.Get(form.parent).children) {
            if (sibling != form.id) {
                EXPECT_FALSE(SameAccessKey(item.accessKey, model.Get(sibling).accessKey)) << ComponentName(sibling);
            }
        }
    }
}

TEST(MenuAccessKeys, TopMenusAsAWindowsUserExpectsThem) {
    const MenuModel model;
    std::vector<std::string> tops;
    for (Cid top : model.Get(Cid::KVMainMenu).children)
        tops.push_back(MarkedCaption(model.Caption(top), model.Get(top).accessKey));
    EXPECT_EQ(tops, (std::vector<std::string>{"&Подключение", "&Операции", "&Терминал", "По&мощь"}));
}

TEST(MenuAccessKeys, MarkedCaptions) {
    struct Case {
        const char* caption;
        const char* key;
        const char* marked;
    };
    const Case cases[] = {
        {"Помощь", "м", "По&мощь"},
        // At the start of a word rather than at the first occurrence.
        {"Переподключаться автоматически", "а", "Переподключаться &автоматически"},
        // In the caption's own case, whatever the key's.
        {"Очистка FLASH", "о", "&Очистка FLASH"},
        {"CR", "R", "C&R"},
        // A device description's own '&' reads as itself.
        {"R&D board", "", "R&&D board"},
        {"R&D board", "D", "R&&&D board"},
        {"Стенд", "Q", "Стенд"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarkedCaption(c.caption, c.key), c.marked) << c.caption;
        EXPECT_EQ(Shown(c.marked), c.caption);
    }
}

TEST(MenuAccessKeys, DeviceItemsMadeAtRunTimeGetKeysTheirSiblingsLeave) {
    MenuModel model;
    const Cid menu = Cid::MenuItemConnectionConnect;
    while (model.Count(menu) > 0) model.Free(model.At(menu, 0));
    // Three bridges of one kind, and one whose description has no letter left.
    const char* captions[] = {"FT232R USB UART", "FT232R USB UART", "FT232R USB UART", "F"};
    for (const char* caption : captions) {
        const Cid item = model.Create(menu);
        model.SetCaption(item, caption);
        model.Add(menu, item);
    }
    std::vector<std::string> keys;
    for (Cid item : model.Get(menu).children) keys.push_back(model.Get(item).accessKey);
    EXPECT_EQ(keys, (std::vector<std::string>{"F", "U", "T", ""}));
    EXPECT_EQ(model.ChildCaptions(menu), (std::vector<std::string>(std::begin(captions), std::end(captions))));
}

}  // namespace
}  // namespace korvel::app
