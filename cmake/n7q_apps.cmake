# Building applications: freestanding ARM code with the base calling convention
# (-mfloat-abi=softfp), linked with their relocations kept (-Wl,-q) and turned into images by
# tools/n7qconv. Included by demo/ and tests/apps/, so that the demo and the test applications
# are built by one definition; everything lands in <build>/demo/apps.
#
# The compiler is Debian's soft-float EABI one (armel): its libgcc passes floating-point
# values in core registers as images do, so linking it gives applications 64-bit division
# and double arithmetic (__aeabi_ldivmod, __aeabi_d2lz, ...). The armhf libgcc cannot be
# linked with base-standard code.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(N7Q_APP_CC arm-linux-gnueabi-gcc)
if(NOT N7Q_APP_CC)
  message(FATAL_ERROR "arm-linux-gnueabi-gcc is missing: tools/setup.sh installs gcc-arm-linux-gnueabi")
endif()

set(N7Q_CONV ${CMAKE_SOURCE_DIR}/tools/n7qconv/n7qconv.py)
set(N7Q_SDK ${CMAKE_SOURCE_DIR}/demo/sdk)
set(N7Q_SLOTS_DEF ${CMAKE_SOURCE_DIR}/loader/include/export_slots.def)
set(N7Q_APP_DIR ${CMAKE_BINARY_DIR}/demo/apps)
file(MAKE_DIRECTORY ${N7Q_APP_DIR})

# The flags: demo/sdk/app.flags, shared with the SDK's Makefile.
file(STRINGS ${N7Q_SDK}/app.flags n7q_flag_lines REGEX "^[^#]")
string(REPLACE " " ";" N7Q_APP_FLAGS "${n7q_flag_lines}")
# The tree's own applications build without warnings.
list(APPEND N7Q_APP_FLAGS -Werror)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${N7Q_SDK}/app.flags)

# The import labels every application links: one rule, made by the first directory that
# includes this file; n7q_app_target orders its images after it.
get_property(n7q_imports_made GLOBAL PROPERTY N7Q_APP_IMPORTS_MADE)
if(NOT n7q_imports_made)
  set_property(GLOBAL PROPERTY N7Q_APP_IMPORTS_MADE ON)
  add_custom_command(OUTPUT ${N7Q_APP_DIR}/imports.S
    COMMAND ${Python3_EXECUTABLE} ${N7Q_CONV} imports -o ${N7Q_APP_DIR}/imports.S
    DEPENDS ${N7Q_CONV} ${N7Q_SLOTS_DEF}
    COMMENT "Import labels for application images")
  add_custom_target(n7q_app_imports DEPENDS ${N7Q_APP_DIR}/imports.S)
endif()

# n7q_app(<name> <ARM|THUMB> <sources...>): <name>.elf, linked with the support library and the
# import labels. Sources see demo/ (for sdk/n7q_app.h) and their own folder.
function(n7q_app name mode)
  if(mode STREQUAL "THUMB")
    set(isa -mthumb)
  else()
    set(isa -marm)
  endif()
  set(objects)
  foreach(src ${ARGN} ${N7Q_SDK}/runtime.c ${N7Q_APP_DIR}/imports.S)
    get_filename_component(base ${src} NAME_WE)
    set(obj ${N7Q_APP_DIR}/${name}.${base}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${N7Q_APP_CC} ${N7Q_APP_FLAGS} ${isa} -I${CMAKE_SOURCE_DIR}/demo -I${CMAKE_CURRENT_SOURCE_DIR}
              -c ${src} -o ${obj}
      DEPENDS ${src} ${N7Q_SDK}/n7q_app.h ${N7Q_SDK}/n7q_keys.def)
    list(APPEND objects ${obj})
  endforeach()
  add_custom_command(OUTPUT ${N7Q_APP_DIR}/${name}.elf
    COMMAND ${N7Q_APP_CC} ${N7Q_APP_FLAGS} ${isa} -static -no-pie -Wl,-q -Wl,-T,${N7Q_SDK}/app.ld
            -Wl,--build-id=none -Wl,--no-warn-rwx-segments ${objects} -lgcc -o ${N7Q_APP_DIR}/${name}.elf
    DEPENDS ${objects} ${N7Q_SDK}/app.ld)
endfunction()

# n7q_image(<output> <elf> [options...]): convert an ELF into an image. Its header names the
# architecture and FPU need the ELF's build attributes give (what app.flags compile for);
# --arch and --fpu among the options replace them.
function(n7q_image output elf)
  add_custom_command(OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${N7Q_CONV} convert ${elf} -o ${output} --arch elf --fpu elf ${ARGN}
    DEPENDS ${elf} ${N7Q_CONV} ${N7Q_SLOTS_DEF})
endfunction()

# n7q_app_target(<target> <images...>): a target of the default build that makes the images.
function(n7q_app_target target)
  add_custom_target(${target} ALL DEPENDS ${ARGN})
  add_dependencies(${target} n7q_app_imports)
endfunction()
