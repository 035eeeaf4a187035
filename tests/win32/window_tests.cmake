# SPDX-License-Identifier: GPL-3.0-or-later
# The Win32 window's tests under Wine, each on a virtual X display of its own,
# and the installer's in a fresh Wine prefix. They run alone: the window's
# tests end the prefix's programs around them.
add_executable(window_tests window_test.cpp window_driver.cpp $<TARGET_OBJECTS:korvel_app_win32_resources>)
target_link_libraries(window_tests PRIVATE korvel_app_win32 korvel_ports korvel_sim_backend korvel_test_support
                      GTest::gtest_main)

add_executable(window_launch_tests window_launch_test.cpp)
target_compile_definitions(window_launch_tests PRIVATE KORVEL_EXE="$<TARGET_FILE:korvel>")
target_link_libraries(window_launch_tests PRIVATE korvel_app_win32 korvel_test_process GTest::gtest_main)
add_dependencies(window_launch_tests korvel)

foreach(program window_tests window_launch_tests)
  add_test(NAME ${program} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_run.sh ${CMAKE_BINARY_DIR}
           $<TARGET_FILE:${program}>)
  set_tests_properties(${program} PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
endforeach()

# Real keys into the real window, its state read by a probe inside Wine.
add_executable(window_probe window_probe.cpp)
target_link_libraries(window_probe PRIVATE korvel_app_win32)
add_test(NAME window_keys COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_run.sh ${CMAKE_BINARY_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/window_keys_test.sh $<TARGET_FILE:korvel> $<TARGET_FILE:window_probe>)
set_tests_properties(window_keys PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)

add_test(NAME window_installer COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_installer_test.sh ${KORVEL_SETUP}
         ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(window_installer PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
