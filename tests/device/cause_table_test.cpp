// SPDX-License-Identifier: GPL-3.0-or-later
// The table of cause lines: every row is Russian, reachable, and the rows
// answer the failures meant for them, in order.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "device/cause_table.h"
#include "device/os_error.h"
#include "tests/support/latin_words.h"

namespace {

using korvel::device::CauseExample;
using korvel::device::CauseLine;
using korvel::device::CauseRow;
using korvel::device::CauseTable;
using korvel::device::FindCause;
using korvel::device::OsError;
using korvel::test_support::ForeignWords;

using Words = std::vector<std::string>;

TEST(CauseTable, EveryRowIsRussianAndAnswersItsOwnExample) {
    ASSERT_FALSE(CauseTable().empty());
    for (const CauseRow& row : CauseTable()) {
        SCOPED_TRACE(row.key);
        const OsError example = CauseExample(row);
        // An earlier row that took this one's failures would leave it unreachable.
        EXPECT_EQ(FindCause(example), &row) << FindCause(example)->key;
        const std::string line = CauseLine(example);
        EXPECT_TRUE(line.starts_with("Причина: ")) << line;
        EXPECT_EQ(line.find_first_of("{}"), std::string::npos) << line;
        EXPECT_EQ(ForeignWords(line, {example.Path, example.Text, example.Holder, example.Group}), Words{}) << line;
        EXPECT_FALSE(std::string(row.meaning).empty());
        EXPECT_FALSE(std::string(row.todo).empty());
    }
}

OsError Failure(const std::string& path, int code, std::string text = {}) {
    OsError error;
    error.Path = path;
    error.Errno = code;
    error.Text = std::move(text);
    return error;
}

OsError HangUp(const std::string& path, std::string text = {}) {
    OsError error = Failure(path, 0, std::move(text));
    error.HungUp = true;
    return error;
}

TEST(CauseTable, EachFailureGetsTheRowMeantForIt) {
    const std::string network = "rfc2217://bench7:2001";
    OsError busy = Failure("/dev/ttyUSB0", EBUSY, "Device or resource busy");
    busy.Holder = "minicom (PID 77)";
    const struct {
        OsError error;
        const char* key;
        std::string line;  // the whole line, or its start
    } cases[] = {
        // A network board that goes away is a server that closed the
        // connection, not an unplugged cable.
        {HangUp(network, "сервер закрыл соединение"), "network-closed",
         "Причина: сервер bench7:2001 закрыл соединение: "},
        {Failure(network, ECONNRESET, "Connection reset by peer"), "network-closed",
         "Причина: сервер bench7:2001 закрыл соединение: "},
        // A network port has no group to join.
        {Failure(network, EACCES, "Permission denied"), "other",
         "Причина: система сообщает о порте rfc2217://bench7:2001: Permission denied (errno " + std::to_string(EACCES) +
             ")."},
        {Failure(network, ENODEV, "No such device"), "not-found",
         "Причина: устройство rfc2217://bench7:2001 не найдено"},
        {Failure(network, ECONNREFUSED, "Connection refused"), "network-refused",
         "Причина: сервер bench7:2001 отклонил соединение (Connection refused): "},
        // A hang-up without the system's words has no empty brackets.
        {HangUp("/dev/ttyUSB0"), "hung-up", "Причина: линия порта /dev/ttyUSB0 оборвана: плата или её кабель"},
        {busy, "busy",
         "Причина: порт /dev/ttyUSB0 занят другой программой — minicom (PID 77) (Device or resource busy). Закройте "
         "её и подключитесь снова."},
        {Failure("/dev/ttyUSB0", EACCES, "Permission denied"), "no-access",
         "Причина: нет доступа к порту /dev/ttyUSB0 (Permission denied). Добавьте пользователя в группу dialout"},
        {Failure("A50285BI", EPIPE, "Broken pipe"), "other",
         "Причина: система сообщает о порте A50285BI: Broken pipe (errno " + std::to_string(EPIPE) + ")."},
    };
    for (const auto& c : cases) {
        const std::string line = CauseLine(c.error);
        SCOPED_TRACE(line);
        ASSERT_NE(FindCause(c.error), nullptr);
        EXPECT_STREQ(FindCause(c.error)->key, c.key);
        EXPECT_TRUE(line.starts_with(c.line)) << c.line;
    }
    EXPECT_EQ(CauseLine(OsError{}), "");
}

}  // namespace
