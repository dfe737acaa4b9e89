# Cross build for 32-bit Windows (the win32 preset), with Debian's
# g++-mingw-w64-i686-posix.
set(KRM_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
