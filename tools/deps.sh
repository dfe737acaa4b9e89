# Sourced by the other scripts: installs the Debian packages a step needs,
# and only those that are missing.
need_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# GoogleTest for the suite; zlib, whose crc32 the tests and fuzz targets check
# the reader library's CRC-32s against (the tools do not use it);
# nlohmann-json for Krmunpack's JSON and the manifest; Mbed TLS, whose SHA-256
# the manifest's digests come from on POSIX hosts (its static archive).
BASE_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev zlib1g-dev nlohmann-json3-dev
               libmbedtls-dev)
# The test run generates Intel HEX with real producers: objcopy, as and ld
# (binutils), srec_cat (srecord) and Python's intelhex.
# The debug build also compiles the benchmarks (never runs them), so that they
# keep building: Google Benchmark.
# A FAT file system for the tests of files on USB sticks: mkfs.fat
# (dosfstools) and fusefat, which mounts it through /dev/fuse. setpriv
# (util-linux) runs a tool as another user. strace shows the system calls of a
# tool's run (a written file synced and closed before its rename). ssh-keygen
# (openssh-client) signs and checks manifests as docs/manifest.md shows.
TEST_PACKAGES=(binutils srecord python3 python3-intelhex libbenchmark-dev dosfstools fusefat
               util-linux strace openssh-client)
# The reader library's tests on other machines (in the dev suite): cross
# compilers for 32-bit ARM, s390x and the Cortex-M0+, the C libraries the
# first two link statically against (only recommended by the compilers, so
# not installed with them here), qemu-user to run their programs, pkg-config
# for the installed package's test, qemu-system-arm for the updater example on
# an emulated micro:bit (Cortex-M0), and newlib for the Cortex-M0 (newlib-nano
# and libm), which the real firmware that example updates is linked with.
READER_PACKAGES=(gcc-arm-linux-gnueabihf libc6-dev-armhf-cross gcc-s390x-linux-gnu
                 libc6-dev-s390x-cross gcc-arm-none-eabi qemu-user-static pkg-config
                 qemu-system-arm libnewlib-arm-none-eabi)
# The sanitizer build and the fuzz targets: clang with its runtimes (ASan,
# UBSan, libFuzzer).
SANITIZER_PACKAGES=(clang libclang-rt-14-dev)

# The Windows builds: the 32-bit and 64-bit mingw-w64 compilers (posix thread
# model, which GoogleTest needs), GoogleTest's sources to build for them, zlib
# for their tests, and wine with its 64-bit half to run the 64-bit tests.
WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest
                  libz-mingw-w64-dev wine wine64)
# Wine's 32-bit half, for the 32-bit tests: only where the machine runs 32-bit
# x86 programs (tools/probe-32bit.sh).
WIN32_RUN_PACKAGES=(wine32)

# wine32 comes from the i386 architecture: add it once, before installing.
need_i386() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  echo "Adding the i386 architecture"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
}
