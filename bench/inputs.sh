# Sourced by bench/race.sh and bench/phases.sh: the inputs of the whole-run
# benchmarks, made in the current folder, the same bytes every time so that
# instruction counts can be compared between builds.
#
# Two banks of pseudo-random bytes (they compress about as badly as any
# firmware can): bank 0 up to the signature block (65,520 bytes, so that
# Krmpack has nothing to warn about, as in a build script's run), bank 1 whole
# (65,535 bytes, a source never fills a bank's last byte). Each also as Intel
# HEX the way objcopy writes it: 16-byte records, CR LF, about 180 KB each.
make_inputs() {
  python3 - <<'PY'
import random
random.seed(2026)
open("bank0.bin", "wb").write(random.randbytes(65520))
open("bank1.bin", "wb").write(random.randbytes(65535))
PY
  objcopy -I binary -O ihex bank0.bin bank0.h00
  objcopy -I binary -O ihex bank1.bin bank1.h01
}
