// `korvel-cli doctor` on Windows: what it checks comes with Windows' port backends.
#include <cstdio>

#include "cli/commands.h"

namespace korvel::cli {

int RunDoctor(const Options&) {
    std::printf("Проверка оборудования в Windows пока не сделана.\n");
    return kExitFailed;
}

}  // namespace korvel::cli
