#!/usr/bin/env bash
# Builds the libraries the Windows programs need, for 64-bit Windows, from Debian's own source
# packages of the versions the Linux build uses: OpenSSL (static; for DICOM TLS), DCMTK (ofstd,
# oflog, dcmdata, dcmnet, dcmtls; static, builtin data dictionary, wide-character file names,
# with that OpenSSL), Qt's qtbase (Core, Gui, Widgets, PrintSupport,
# Test; the windows, offscreen and minimal platforms; shared), QCustomPlot (shared) and, for the
# tests, GoogleTest (static).
#
#   bash scripts/windows/build-prefix.sh
#
# Everything goes into one prefix in a cache folder outside the checkout,
# $MOTION_EXPORT_CACHE (default ~/.cache/motion-export), named after a hash of this script, its
# patches, the toolchain file, the compiler and the source versions: while that hash holds, a
# second run finds the prefix and builds nothing. An interrupted build resumes with the first
# library not yet installed. The last line printed is the prefix's path.
# Beside the libraries, share/notices/ keeps what the package's licence notices are made of: each
# source package's debian/copyright and version, the patches applied, and qtbase's own licence
# files with the attribution of every third-party library in its source tree.
# From nothing, this takes about 65 minutes on two cores, most of it qtbase.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/scripts/windows"
toolchain="$root/cmake/windows/mingw-w64-x86_64.cmake"
"$here/install-dependencies.sh" >&2

say() { echo "windows prefix: $*" >&2; }

# The source versions are those of the Linux build's own development packages.
version_of() { dpkg-query -W -f='${Version}' "$1"; }
dcmtk_version=$(version_of libdcmtk-dev)
qtbase_version=$(version_of qt6-base-dev)
qcustomplot_version=$(version_of libqcustomplot-dev)
googletest_version=$(version_of libgtest-dev)
compiler_version=$(version_of g++-mingw-w64-x86-64-posix)
# OpenSSL is the exception: Debian's security updates replace its binary packages sooner than some
# mirrors carry the matching source, so the source is the newest one apt can fetch (its version is
# part of the hash below). It is fetched here, once, into a folder of its own.
cache="${MOTION_EXPORT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/motion-export}"
openssl_download="$cache/openssl-source"
openssl_version=""
mkdir -p "$openssl_download"
for candidate in $(apt-cache showsrc openssl | sed -n 's/^Version: //p' | sort -u |
  sort -r -V); do
  if ls "$openssl_download"/openssl_"${candidate#*:}".dsc >/dev/null 2>&1 ||
    (cd "$openssl_download" && apt-get source --download-only "openssl=$candidate" >/dev/null 2>&1); then
    openssl_version=$candidate
    break
  fi
done
if [[ -z $openssl_version ]]; then
  echo "windows prefix: no source of Debian's openssl package can be fetched" >&2
  exit 1
fi

hash=$(
  {
    cat "${BASH_SOURCE[0]}" "$toolchain"
    # Only the patches themselves (an editor's backup beside them changes nothing); there may
    # be none, and then no folder either.
    find "$here/patches" -type f -name '*.patch' -print0 2>/dev/null | LC_ALL=C sort -z |
      xargs -0r cat
    echo "$openssl_version $dcmtk_version $qtbase_version $qcustomplot_version $googletest_version $compiler_version"
  } | sha256sum | cut -c1-16
)
prefix="$cache/windows-prefix-$hash"
if [[ -f $prefix/.complete ]]; then
  say "up to date"
  echo "$prefix"
  exit 0
fi

work="$cache/windows-work-$hash"
mkdir -p "$prefix" "$work"
jobs=$(nproc)
say "building into $prefix (logs in $work)"

# Runs one build step with its output in a log; on failure shows the log's end.
logged() {
  local log="$work/$1.log"
  shift
  if ! "$@" >>"$log" 2>&1; then
    say "FAILED: $*"
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# Unpacks a Debian source package without its patches; the caller applies those it wants.
unpack() {
  local package=$1 version=$2 folder=$3
  rm -rf "$work/$folder" "$work/download-$package"
  mkdir -p "$work/download-$package"
  (cd "$work/download-$package" && logged "$package" apt-get source --download-only "$package=$version")
  logged "$package" dpkg-source -x --skip-patches "$work/download-$package"/*.dsc "$work/$folder"
}

is_one_of() {
  local wanted=$1 candidate
  shift
  for candidate in "$@"; do [[ $candidate == "$wanted" ]] && return 0; done
  return 1
}

# Where a source package's notices are kept: share/notices/PACKAGE/ holds its debian/copyright,
# a file `source` naming the package and version, and `patches`, one line per patch applied.
notices_of() { echo "$prefix/share/notices/$1"; }
keep_source_notices() {
  local package=$1 version=$2 source=$3 notices
  notices=$(notices_of "$package")
  rm -rf "$notices"
  mkdir -p "$notices"
  cp "$source/debian/copyright" "$notices/copyright"
  echo "$package $version" >"$notices/source"
  : >"$notices/patches"
}

# Applies Debian's patch series in order, but for those named in the arguments.
apply_debian_patches() {
  local source=$1 log=$2
  shift 2
  local patch
  [[ -f $source/debian/patches/series ]] || return 0
  while read -r patch; do
    if [[ -n $patch && $patch != \#* ]] && ! is_one_of "$patch" "$@"; then
      logged "$log" patch -d "$source" -p1 -i "debian/patches/$patch"
      echo "debian/patches/$patch (Debian's)" >>"$(notices_of "$log")/patches"
    fi
  done <"$source/debian/patches/series"
}

apply_our_patches() {
  local source=$1 log=$2 name=$3 patch
  for patch in "$here/patches/$name"-*.patch; do
    [[ -e $patch ]] || continue
    logged "$log" patch -d "$source" -p1 -i "$patch"
    echo "scripts/windows/patches/$(basename "$patch") (ours)" >>"$(notices_of "$log")/patches"
  done
}

# qtbase compiles third-party libraries in from its own tree; each is described by a
# qt_attribution.json (name, version, licence, and the licence file beside it). They are kept with
# qtbase's own licence texts, in the same folders as in the source.
keep_qt_attributions() {
  local source=$1 notices json folder file
  notices=$(notices_of qt6-base)
  for file in "$source"/LICENSE*; do
    if [[ -e $file ]]; then cp -r "$file" "$notices/"; fi
  done
  while IFS= read -r json; do
    folder=$(dirname "${json#"$source"/}")
    mkdir -p "$notices/attributions/$folder"
    cp "$json" "$notices/attributions/$folder/"
    # The files named by "LicenseFile" and "LicenseFiles" (read as text: Qt's attribution files
    # keep line breaks inside strings, which JSON readers refuse).
    while IFS= read -r file; do
      if [[ -n $file && -f $source/$folder/$file ]]; then
        cp "$source/$folder/$file" "$notices/attributions/$folder/"
      fi
    done < <(tr '\n' ' ' <"$json" | grep -oE '"LicenseFiles?" *: *(\[[^]]*\]|"[^"]*")' |
      sed -E 's/^"LicenseFiles?" *: *//' | grep -oE '"[^"]+"' | tr -d '"' || true)
  done < <(find "$source/src" -name qt_attribution.json | LC_ALL=C sort)
  return 0
}

cross_cmake=(cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix")

stage() {
  local name=$1
  if [[ -f $prefix/.stamp-$name ]]; then
    say "$name: already built"
    return
  fi
  local start=$SECONDS
  say "$name: building"
  "build_$name"
  touch "$prefix/.stamp-$name"
  say "$name: done in $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s"
}

build_openssl() {
  rm -rf "$work/openssl"
  logged openssl dpkg-source -x --skip-patches "$openssl_download"/openssl_"${openssl_version#*:}".dsc "$work/openssl"
  keep_source_notices openssl "$openssl_version" "$work/openssl"
  cp "$work/openssl/LICENSE.txt" "$(notices_of openssl)/LICENSE.txt"
  # Debian's own patches are its security fixes and its own targets; all apply as they are.
  apply_debian_patches "$work/openssl" openssl
  # Static libraries only, linked into the programs; no engines or providers to load at run time.
  # The folders compiled in (its configuration, engines and modules) are one that only
  # administrators can write to, OpenSSL's own default on Windows; never a path of the build
  # machine, which on Windows would lie on the current drive, where any user may make it. They are
  # given to make, as Configure on Linux takes "C:/..." for a relative path under the prefix.
  local ssl_folder="C:/Program Files/Common Files/SSL"
  (cd "$work/openssl" &&
    logged openssl ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- \
      CC=gcc-posix no-shared no-module no-engine no-tests --prefix="$prefix" --libdir=lib &&
    logged openssl make -j"$jobs" build_libs OPENSSLDIR="$ssl_folder" \
      ENGINESDIR="$ssl_folder/engines-3" MODULESDIR="$ssl_folder/ossl-modules" &&
    logged openssl make install_dev)
}

build_dcmtk() {
  unpack dcmtk "$dcmtk_version" dcmtk
  keep_source_notices dcmtk "$dcmtk_version" "$work/dcmtk"
  # Debian's layout for the data dictionary does not apply: Windows gets the builtin one.
  apply_debian_patches "$work/dcmtk" dcmtk 03_datadic_install.patch
  apply_our_patches "$work/dcmtk" dcmtk dcmtk
  # DCMTK's configure runs small test programs under Wine, in a Wine prefix of its own.
  local runtime
  runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
  rm -rf "$work/dcmtk-build"
  # With OpenSSL, DCMTK's install copies OpenSSL's DLLs out of OPENSSL_BINDIR, which it sets only
  # where it does not look OpenSSL up with find_package; left empty, that is the whole file system.
  # Ours is static and has no DLLs: an empty folder.
  mkdir -p "$work/no-openssl-dlls"
  # They are linked statically, so that they need no runtime DLLs on Wine's path.
  logged dcmtk env WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" \
    "${cross_cmake[@]}" -S "$work/dcmtk" -B "$work/dcmtk-build" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_APPS=OFF -DDCMTK_MODULES="ofstd;oflog;dcmdata;dcmnet;dcmtls" \
    -DCMAKE_CXX_STANDARD=17 -DDCMTK_ENABLE_STL=ON -DDCMTK_ENABLE_PRIVATE_TAGS=ON \
    -DDCMTK_DEFAULT_DICT=builtin -DDCMTK_WIDE_CHAR_FILE_IO_FUNCTIONS=ON \
    -DDCMTK_WITH_ZLIB=ON -DWITH_ZLIBINC=/usr/x86_64-w64-mingw32 \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DDCMTK_WITH_OPENSSL=ON -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DOPENSSL_BINDIR="$work/no-openssl-dlls" \
    -DDCMTK_WITH_PNG=OFF -DDCMTK_WITH_TIFF=OFF -DDCMTK_WITH_XML=OFF \
    -DDCMTK_WITH_ICONV=OFF -DDCMTK_WITH_ICU=OFF -DDCMTK_WITH_SNDFILE=OFF -DDCMTK_WITH_WRAP=OFF \
    -DDCMTK_WITH_OPENJPEG=OFF -DDCMTK_WITH_DOXYGEN=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_EXE_LINKER_FLAGS=-static -DWINE_CPP_RUNTIME="Z:${runtime//\//\\}" -DDCMTK_WINEPREFIX="$work/dcmtk-wine"
  logged dcmtk cmake --build "$work/dcmtk-build" -j"$jobs"
  logged dcmtk cmake --install "$work/dcmtk-build"
}

build_qtbase() {
  unpack qt6-base "$qtbase_version" qtbase
  keep_source_notices qt6-base "$qtbase_version" "$work/qtbase"
  keep_qt_attributions "$work/qtbase"
  apply_debian_patches "$work/qtbase" qt6-base
  apply_our_patches "$work/qtbase" qt6-base qtbase
  # Host tools (moc, rcc, uic, ...) come from Debian's qt6-base-dev-tools of the same version.
  # No OpenGL (INPUT_opengl=no: the feature switch alone breaks the windows platform plugin);
  # no tablet events (Debian's source lacks the wintab headers); the third-party libraries
  # bundled with Qt, so that nothing of the build machine's own is linked in.
  rm -rf "$work/qtbase-build"
  logged qtbase "${cross_cmake[@]}" -S "$work/qtbase" -B "$work/qtbase-build" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF -DINPUT_opengl=no -DFEATURE_tabletevent=OFF \
    -DFEATURE_testlib=ON -DFEATURE_printsupport=ON -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF
  logged qtbase cmake --build "$work/qtbase-build" -j"$jobs"
  logged qtbase cmake --install "$work/qtbase-build"
}

build_qcustomplot() {
  unpack qcustomplot "$qcustomplot_version" qcustomplot
  keep_source_notices qcustomplot "$qcustomplot_version" "$work/qcustomplot"
  apply_debian_patches "$work/qcustomplot" qcustomplot
  apply_our_patches "$work/qcustomplot" qcustomplot qcustomplot
  rm -rf "$work/qcustomplot-build"
  logged qcustomplot "${cross_cmake[@]}" -S "$work/qcustomplot" -B "$work/qcustomplot-build" \
    -DUSE_QT_VERSION=6
  logged qcustomplot cmake --build "$work/qcustomplot-build" -j"$jobs"
  logged qcustomplot cmake --install "$work/qcustomplot-build"
}

build_googletest() {
  unpack googletest "$googletest_version" googletest
  keep_source_notices googletest "$googletest_version" "$work/googletest"
  apply_debian_patches "$work/googletest" googletest
  rm -rf "$work/googletest-build"
  logged googletest "${cross_cmake[@]}" -S "$work/googletest" -B "$work/googletest-build" \
    -DBUILD_SHARED_LIBS=OFF
  logged googletest cmake --build "$work/googletest-build" -j"$jobs"
  logged googletest cmake --install "$work/googletest-build"
}

stage openssl
stage dcmtk
stage qtbase
stage qcustomplot
stage googletest

touch "$prefix/.complete"
rm -rf "$work"
say "complete"
echo "$prefix"
