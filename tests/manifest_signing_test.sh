#!/usr/bin/env bash
# The signing recipe of docs/manifest.md, as a user runs it: Krmpack writes a
# container and its manifest, OpenSSH's ssh-keygen signs the manifest with an
# Ed25519 key (twice: the same signature both times) and checks the
# signature, and Krmunpack checks the container against the manifest. Then a
# changed manifest must fail the signature check, and a changed container
# (valid, another image) the manifest check, naming the field.
#   tests/manifest_signing_test.sh KRMPACK KRMUNPACK EXAMPLES_DIR
# Exit 77 (skipped) where ssh-keygen, or its -Y signatures, are missing.
set -euo pipefail
krmpack=$1
krmunpack=$2
examples=$3

if ! command -v ssh-keygen >/dev/null; then
  echo "skipped: no ssh-keygen (Debian openssh-client)"
  exit 77
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fails=0
fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}

cp "$examples/example.h00" "$dir/app.h00"
cp "$examples/example.h01" "$dir/app.h01"
manifest=$dir/app.manifest.json
"$krmpack" --manifest "$manifest" --firmware-version 1.4.0 --target microbit-v1 \
  "$dir/app.krm" "$dir/app.h00" "$dir/app.h01" >"$dir/pack.out"

ssh-keygen -q -t ed25519 -N '' -C release@example.com -f "$dir/release_key"
if ! ssh-keygen -Y sign -f "$dir/release_key" -n krmpack-manifest "$manifest" 2>"$dir/sign.err"; then
  if grep -q 'illegal option\|unknown option' "$dir/sign.err"; then
    echo "skipped: this ssh-keygen signs no files (-Y needs OpenSSH 8.1 or later)"
    exit 77
  fi
  cat "$dir/sign.err"
  exit 1
fi
mv "$manifest.sig" "$dir/first.sig"
ssh-keygen -Y sign -f "$dir/release_key" -n krmpack-manifest "$manifest" 2>/dev/null
cmp -s "$dir/first.sig" "$manifest.sig" || fail "two Ed25519 signatures of one manifest differ"

# Who may sign manifests, for the check before flashing.
echo "release@example.com namespaces=\"krmpack-manifest\" $(cut -d' ' -f1,2 "$dir/release_key.pub")" \
  >"$dir/allowed_signers"
check_signature() {
  ssh-keygen -Y verify -f "$dir/allowed_signers" -I release@example.com -n krmpack-manifest \
    -s "$manifest.sig" <"$1" >/dev/null 2>&1
}

# The pair as made: both checks pass.
check_signature "$manifest" || fail "the signature of the manifest as made does not verify"
if ! "$krmunpack" --verify --manifest "$manifest" "$dir/app.krm" "$dir/app.h00" "$dir/app.h01" \
  >"$dir/verify.out" 2>&1; then
  fail "the container as made does not pass its manifest"
  cat "$dir/verify.out"
fi

# A manifest changed after signing (another firmware version) fails the
# signature check.
sed 's/"1\.4\.0"/"1.4.1"/' "$manifest" >"$dir/changed.manifest.json"
cmp -s "$manifest" "$dir/changed.manifest.json" && fail "the manifest holds no firmware version to change"
check_signature "$dir/changed.manifest.json" && fail "a changed manifest passes the signature check"

# A changed container: bit 0x04 of byte 0x100, which still decodes to a valid
# container of another image. The signed manifest is still the one signed;
# the manifest check fails, status 1, with a line that names the container's
# SHA-256 and the image's with the manifest's values.
cp "$dir/app.krm" "$dir/changed.krm"
byte=$(od -An -tu1 -j256 -N1 "$dir/changed.krm" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 0x04)))" |
  dd of="$dir/changed.krm" bs=1 seek=256 count=1 conv=notrunc 2>/dev/null
"$krmunpack" --verify "$dir/changed.krm" >/dev/null 2>&1 ||
  fail "the changed container is not valid: it no longer shows what the manifest adds"
check_signature "$manifest" || fail "the signature no longer verifies"
status=0
"$krmunpack" --verify --manifest "$manifest" "$dir/changed.krm" >"$dir/changed.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the changed container's manifest check gave status $status, not 1"
container_sha=$(sed -n '/"container": {/,/}/s/.*"sha256": "\([0-9a-f]*\)".*/\1/p' "$manifest")
image_sha=$(sed -n '/"image": {/,/"crc32"/s/.*"sha256": "\([0-9a-f]*\)".*/\1/p' "$manifest")
[[ $container_sha =~ ^[0-9a-f]{64}$ && $image_sha =~ ^[0-9a-f]{64}$ ]] ||
  fail "the manifest holds no container and image SHA-256 to look for"
grep -q "container.sha256.*$container_sha" "$dir/changed.out" ||
  fail "no line names container.sha256 with the manifest's $container_sha"
grep -q "image.sha256.*$image_sha" "$dir/changed.out" ||
  fail "no line names image.sha256 with the manifest's $image_sha"
[ "$fails" -eq 0 ] || cat "$dir/changed.out"

[ "$fails" -eq 0 ] && echo "signed, verified, and both changes caught"
[ "$fails" -eq 0 ]
