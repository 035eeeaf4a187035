// SPDX-License-Identifier: GPL-3.0-or-later
// A 32-bit FTD2XX.DLL beside the 64-bit program, none in the system folder:
// the copy that is there but unusable is named, not hidden behind the
// system folder's "not found".
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/registry.h"
#include "platform/win32/wide.h"
#include "ports/win32/d2xx_backend.h"
#include "ports/win32/d2xx_library.h"

namespace korvel::ports::win32 {
namespace {

TEST(OtherBitnessFtd2xx, IsNamedWithWhereItLiesAndTheBitnessNeeded) {
    EXPECT_EQ(D2xxLibrary::Get(), nullptr);
    wchar_t program[MAX_PATH];
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring copy(program);
    copy.resize(copy.find_last_of(L'\\') + 1);
    copy += L"FTD2XX.DLL";
    ASSERT_NE(::GetFileAttributesW(copy.c_str()), INVALID_FILE_ATTRIBUTES) << "the 32-bit copy is not in place";

    const device::ScopedBackend installed(MakeD2xxBackend());
    const std::vector<std::string> notices = device::TakeBackendNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind(
                  "Библиотека " + platform::Utf8(copy) + " найдена, но не той разрядности (нужна 64-битная).", 0),
              0u)
        << notices[0];
}

}  // namespace
}  // namespace korvel::ports::win32
