# Helpers that turn test sources into ctest entries. Every test file is its own program,
# so one broken file never hides the results of the others.

# ARM programs run under qemu-arm with this folder as -L (QEMU_LD_PREFIX): its dev/tty0 is an
# empty ordinary file, so no test reaches the machine's console through the keyboard host, and
# so are its dev/dsp (a recording device whose every request fails) and dev/input/event0. The end-to-end scripts use
# the same folder (tests/e2e/lib/console_overlay.sh). Its proc/cpuinfo describes the processor
# qemu-arm emulates (ARMv7 with VFP, what application images are built for), which the loader
# would otherwise read as this machine's own.
set(N7Q_CONSOLE_OVERLAY ${CMAKE_BINARY_DIR}/console_overlay)
foreach(entry dev/tty0 dev/dsp dev/input/event0)
  if(NOT EXISTS ${N7Q_CONSOLE_OVERLAY}/${entry})
    file(WRITE ${N7Q_CONSOLE_OVERLAY}/${entry} "")
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/demo/sdk/qemu_cpuinfo ${N7Q_CONSOLE_OVERLAY}/proc/cpuinfo COPYONLY)
set(N7Q_TEST_ENVIRONMENT "N7Q_HEADLESS=1;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;QEMU_LD_PREFIX=${N7Q_CONSOLE_OVERLAY}")

# n7q_unit_tests(<dir> [ARM_ONLY|HOST_ONLY]): each <dir>/*_test.cpp becomes a GoogleTest program.
function(n7q_unit_tests dir)
  cmake_parse_arguments(U "ARM_ONLY;HOST_ONLY" "" "" ${ARGN})
  if(U_ARM_ONLY AND NOT N7Q_ARM)
    return()
  endif()
  if(U_HOST_ONLY AND N7Q_ARM)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src} ${support})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support
      ${CMAKE_SOURCE_DIR}/loader/hosts/linux ${CMAKE_SOURCE_DIR}/loader/hosts/posix)
    # n7q: the layers and the chosen host (N7Q_HOST) as one link group.
    target_link_libraries(${name} PRIVATE n7q GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE N7Q_SOURCE_DIR="${CMAKE_SOURCE_DIR}" N7Q_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${N7Q_TEST_ENVIRONMENT}")
  endforeach()
endfunction()
