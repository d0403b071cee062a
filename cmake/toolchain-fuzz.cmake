# 32-bit x86 build for libFuzzer with Debian's clang: clang's i386 libFuzzer and sanitizer
# runtimes, the i686 cross toolchain's libc and libstdc++ (clang finds that toolchain by the
# target triple). The sanitizers come from the host build's settings (N7Q_BUILD=host).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET i686-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET i686-linux-gnu)
set(CMAKE_ASM_COMPILER_TARGET i686-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Coverage feedback from every object; the fuzz targets link libFuzzer's main themselves.
# Double arithmetic in SSE registers everywhere, as the GCC build gets it per function
# (clang ignores the fpmath target attribute: not warned about).
set(n7q_fuzz_flags "-fsanitize=fuzzer-no-link -msse2 -mfpmath=sse -Wno-ignored-attributes")
set(CMAKE_C_FLAGS_INIT "${n7q_fuzz_flags}")
set(CMAKE_CXX_FLAGS_INIT "${n7q_fuzz_flags}")
