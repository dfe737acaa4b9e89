# What both Windows cross builds share, with Debian's mingw-w64 compilers.
# Included by the toolchain file of each build, which first sets
# KRM_MINGW_PREFIX (the compilers' target triplet) and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: GoogleTest needs std::mutex, which GCC 12's win32
# model lacks. Its winpthreads runtime is linked in statically like the rest.
find_program(CMAKE_CXX_COMPILER NAMES ${KRM_MINGW_PREFIX}-g++-posix REQUIRED)
# GoogleTest's own project also asks for C.
find_program(CMAKE_C_COMPILER NAMES ${KRM_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KRM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KRM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every .exe carries its own C++ and GCC runtime: it needs no DLL beyond the
# ones Windows itself ships (KERNEL32, msvcrt).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# -O2 for release: this GCC 12's -O3 raises false -Warray-bounds and -Wrestrict
# alarms inside std::vector and std::string code of 32-bit builds, which the
# warnings-as-errors builds would stop on.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for release builds")
