// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/version.h"

namespace korvel::text {

std::string VersionText(const char* program) {
    return std::string(program) + " " KORVEL_VERSION
                                  "\n"
                                  "Лицензия GPL-3.0-or-later: GNU GPL версии 3 или более поздней\n"
                                  "<https://www.gnu.org/licenses/gpl.html>.\n"
                                  "Это свободная программа: её можно изменять и распространять.\n"
                                  "Нет НИКАКИХ ГАРАНТИЙ в пределах, допустимых законом.\n";
}

}  // namespace korvel::text
