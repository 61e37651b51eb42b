#!/bin/bash
# Installs the Debian packages the build, the tests and the demo need; quick when all are there.
set -eu
# clang-14 and its runtime library (libFuzzer and the sanitizers) build the fuzzers.
# wine32 runs the 32-bit builds (under qemu-user, see tools/with-wine); it needs the i386 architecture.
packages=(cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 googletest
          wine64 wine32:i386 xvfb xdotool imagemagick fonts-dejavu-core fonts-wqy-microhei
          clang-14 libclang-rt-14-dev)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture"
  $sudo dpkg --add-architecture i386
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
# The package lists are read again, so a newly added architecture's packages are known.
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
