# Cross build for 64-bit Windows (the win64 preset), with Debian's
# g++-mingw-w64-x86-64-posix.
set(KRM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
