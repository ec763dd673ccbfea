#!/usr/bin/env bash
# Installs, from Debian's packages, what the Windows build and its tests need and the machine
# lacks: the MinGW-w64 cross compiler, Wine to run the programs and tests, Qt's host tools for the
# cross-built Qt, and what unpacking Debian's source packages takes. Safe to run again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/install-dependencies.sh"

packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools  # the cross compiler (posix threads, for std::thread)
  libz-mingw-w64-dev                          # zlib for DCMTK's deflated data sets
  wine wine64                                 # runs the programs and their tests
  qt6-base-dev-tools                          # moc, rcc and uic for the cross-built Qt
  dpkg-dev ninja-build                        # apt-get source; the dependency builds
  zip unzip                                   # the package users get
  wixl msitools                               # the MSI package (wixl) and its tests (msiinfo,
                                              # msiextract)
  osslsigncode openssl                        # signing the programs and the MSI, and the
                                              # signing test's throwaway certificate
  libengine-pkcs11-openssl softhsm2           # signing with a key on a token (PKCS#11), and a
                                              # software token for its test
  extra-cmake-modules icoutils                # the programs' icon resource (ecm_add_app_icon,
                                              # icotool); wrestool reads it back in a test
)
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# The dependencies are built from Debian's own source packages, which apt only finds with a
# deb-src entry beside the deb entries.
sources=/etc/apt/sources.list.d/debian-sources.sources
need_update=0
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  "${as_root[@]}" tee "$sources" >/dev/null <<'LIST'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
  need_update=1
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  need_update=1
fi
[ $need_update -eq 0 ] || "${as_root[@]}" apt-get update -qq
[ ${#missing[@]} -eq 0 ] ||
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
