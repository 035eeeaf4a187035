// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <string_view>

namespace korvel::app {

namespace {

constexpr const char* kWindowHelp = R"(Использование: korvel [ПАРАМЕТРЫ]

Окно Korvel: прошивка учебных плат ADuC842 через загрузчик в ПЗУ микросхемы
и терминал для программы платы. Для командной строки есть korvel-cli.

  --simulator             добавить в меню устройств виртуальную плату
                          (то же делает KORVEL_SIMULATOR=1)
  --simulator-flash FILE  хранить память виртуальной платы в FILE
  -h, --help              эта справка
  --version               версия и лицензия
)";

constexpr const char* kQtHelp = R"(
Принимаются и параметры Qt, например -platform offscreen или -style fusion.
)";

// Qt's own options (QGuiApplication, QApplication) that take a value.
constexpr std::string_view kQtWithValue[] = {"-platform",      "-platformpluginpath",
                                             "-platformtheme", "-plugin",
                                             "-qmljsdebugger", "-qwindowgeometry",
                                             "-geometry",      "-qwindowicon",
                                             "-qwindowtitle",  "-title",
                                             "-display",       "-style",
                                             "-stylesheet",    "-session",
                                             "-name",          "-icon"};
// And those that do not.
constexpr std::string_view kQtFlags[] = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount", "-testability"};

template <size_t N>
bool Among(std::string_view word, const std::string_view (&list)[N]) {
    for (const auto& entry : list)
        if (word == entry || (word.size() > entry.size() + 1 && word.starts_with(entry) && word[entry.size()] == '='))
            return true;
    return false;
}

}  // namespace

std::string WindowHelp(WindowToolkit toolkit) {
    return std::string(kWindowHelp) + (toolkit == WindowToolkit::Qt ? kQtHelp : "");
}

LaunchChoice ChooseLaunch(int argc, const char* const* argv, WindowToolkit toolkit) {
    const bool qt = toolkit == WindowToolkit::Qt;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            // The window takes no arguments, only options.
            if (i + 1 < argc) return {Launch::UsageError, "лишний аргумент «" + std::string(argv[i + 1]) + "»"};
            break;
        }
        if (arg == "--help" || arg == "-h") return {Launch::Help, {}};
        if (arg == "--version") return {Launch::Version, {}};
        if (arg == "--simulator" || arg.starts_with("--simulator-flash=")) continue;
        const bool qtValue = qt && Among(arg, kQtWithValue) && arg.find('=') == std::string_view::npos;
        if (arg == "--simulator-flash" || qtValue) {
            if (i + 1 == argc) return {Launch::UsageError, "после " + std::string(arg) + " нужно значение"};
            ++i;
            continue;
        }
        if (qt && (Among(arg, kQtWithValue) || Among(arg, kQtFlags))) continue;
        if (arg.starts_with("-")) return {Launch::UsageError, "неизвестный параметр «" + std::string(arg) + "»"};
        return {Launch::UsageError, "лишний аргумент «" + std::string(arg) + "»"};
    }
    return {};
}

}  // namespace korvel::app
