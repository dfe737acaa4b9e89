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

BASE_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev)
# The test run generates Intel HEX with real producers: objcopy, as and ld
# (binutils), srec_cat (srecord) and Python's intelhex.
# The debug build also compiles the benchmarks (never runs them), so that they
# keep building: Google Benchmark.
TEST_PACKAGES=(binutils srecord python3 python3-intelhex libbenchmark-dev)
