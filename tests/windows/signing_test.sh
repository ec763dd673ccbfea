#!/usr/bin/env bash
# Signing the Windows packages (scripts/windows/sign.sh, through packages-from-folder.sh, which
# package.sh ends with), on a package folder of stand-in programs and DLLs made here with the
# cross compiler, and a throwaway self-signed code-signing certificate made for the run:
#   - signed with a PKCS#12 file and its password file: every program and DLL in the zip and in
#     the MSI, and the MSI itself, verify against the certificate (an unsigned file does not);
#     the password is on no command line (osslsigncode and openssl are watched);
#   - without a certificate: both packages are made, unsigned, and stderr says so;
#   - a wrong password, a certificate file that is missing, one that is no PKCS#12 file: each
#     stops with its message, and no zip or MSI is left (not even one of an earlier run);
#   - the same key on a token (a SoftHSM software token, through PKCS#11): the packages signed
#     with it verify; a wrong PIN stops with its message, and no package is left.
#
#   signing_test.sh PACKAGES_FROM_FOLDER_SH
# Needs osslsigncode, openssl, wixl, msitools, wrestool, unzip, ImageMagick, the MinGW-w64 cross
# compiler, SoftHSM (softhsm2) and OpenSSL's pkcs11 engine (libengine-pkcs11-openssl).
set -u
packages_from_folder=$1
check_name=signing_test
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
require_programs osslsigncode openssl wixl msiextract wrestool unzip convert softhsm2-util \
  x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# --- The fixture: a package folder, a certificate --------------------------------------------
# Two programs (the desktop one with an icon, which the MSI takes), a DLL, a plugin, a text.
folder="$work/stand-in/motion-export-1.2.3-win64"
mkdir -p "$folder/platforms"
echo 'int main(void) { return 0; }' >"$work/program.c"
echo '__declspec(dllexport) int probe(void) { return 1; }' >"$work/library.c"
convert -size 32x32 xc:steelblue "$work/icon.ico" &&
  echo '1 ICON "icon.ico"' >"$work/icon.rc" &&
  (cd "$work" && x86_64-w64-mingw32-windres icon.rc -o icon.o) &&
  x86_64-w64-mingw32-gcc-posix "$work/program.c" "$work/icon.o" -o "$folder/motion-export.exe" &&
  x86_64-w64-mingw32-gcc-posix "$work/program.c" -o "$folder/motion-export-cli.exe" &&
  x86_64-w64-mingw32-gcc-posix -shared "$work/library.c" -o "$folder/Qt6Core.dll" &&
  cp "$folder/Qt6Core.dll" "$folder/platforms/qwindows.dll" &&
  echo "licence" >"$folder/LICENSE.txt" || stop "cannot make the stand-in programs"
cp -r "$work/stand-in" "$work/pristine"
fresh_folder() { rm -rf "$work/stand-in" && cp -r "$work/pristine" "$work/stand-in"; }

certificate="$work/certificate"
mkdir -p "$certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=motion-export signing test" \
  -addext extendedKeyUsage=codeSigning -keyout "$certificate/key.pem" \
  -out "$certificate/cert.pem" 2>/dev/null || stop "openssl cannot make a certificate"
password="not on any command line 7f3a"
echo "$password" >"$certificate/password.txt"
echo "a wrong password" >"$certificate/wrong-password.txt"
openssl pkcs12 -export -in "$certificate/cert.pem" -inkey "$certificate/key.pem" \
  -passout "file:$certificate/password.txt" -out "$certificate/signer.p12" ||
  stop "openssl cannot make the PKCS#12 file"

# osslsigncode and openssl as the scripts see them: the real ones, with their arguments noted.
watched="$work/watched"
mkdir -p "$watched"
for program in osslsigncode openssl; do
  printf '#!/bin/sh\necho "$*" >>"%s/arguments.txt"\nexec %s "$@"\n' "$work" "$(command -v "$program")" \
    >"$watched/$program"
  chmod +x "$watched/$program"
done

out="$work/out"
# Runs packages-from-folder.sh with the settings given ("" for none), its stderr in $work/err.txt.
make_packages() {
  rm -rf "$out"
  mkdir -p "$out"
  env PATH="$watched:$PATH" "$@" bash "$packages_from_folder" "$folder" "$out" 1.2.3 \
    >"$work/paths.txt" 2>"$work/err.txt"
}
zip="$out/motion-export-1.2.3-win64.zip"
msi="$out/motion-export-1.2.3-x64.msi"
signed_settings=(MOTION_EXPORT_SIGN_PKCS12="$certificate/signer.p12"
                 MOTION_EXPORT_SIGN_PASSWORD_FILE="$certificate/password.txt")

verifies() { osslsigncode verify -CAfile "$certificate/cert.pem" -in "$1" >/dev/null 2>&1; }

# The programs and DLLs of both packages, each unpacked into a folder of its own.
unpack() {
  rm -rf "$work/from-zip" "$work/from-msi"
  mkdir -p "$work/from-zip" "$work/from-msi"
  unzip -q "$zip" -d "$work/from-zip" && (cd "$work/from-msi" && msiextract "$msi" >/dev/null)
}
binaries() { find "$work/from-zip" "$work/from-msi" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort; }

# --- Signed ------------------------------------------------------------------------------------
# Packages made with the settings given: every program and DLL of both, and the MSI, verify.
signed_test() {
  local what=$1
  shift
  fresh_folder
  : >"$work/arguments.txt"
  if ! make_packages "$@"; then
    fail "$what: the packaging failed: $(cat "$work/err.txt")"
    return
  fi
  unpack || { fail "$what: cannot unpack the packages made"; return; }
  local unsigned=() count=0 file
  while IFS= read -r file; do
    count=$((count + 1))
    verifies "$file" || unsigned+=("${file#"$work"/}")
  done < <(binaries)
  verifies "$msi" || unsigned+=("the MSI")
  if [[ $count -ne 8 ]]; then
    fail "$what: the packages hold $count programs and DLLs, not 4 each: $(binaries)"
  elif [[ ${#unsigned[@]} -gt 0 ]]; then
    fail "$what: not signed, or not verified against the certificate: ${unsigned[*]}"
  elif verifies "$work/pristine/motion-export-1.2.3-win64/motion-export.exe"; then
    fail "an unsigned program passes the verification: it shows nothing"
  elif grep -qF -f "$password_list" "$work/arguments.txt"; then
    fail "$what: the password is on a command line: $(grep -F -f "$password_list" "$work/arguments.txt" | head -n 1)"
  elif ! grep -q -- '-readpass' "$work/arguments.txt"; then
    fail "$what: osslsigncode was not given the password file: $(cat "$work/arguments.txt")"
  else
    pass "$what: the $count programs and DLLs of the zip and the MSI, and the MSI, verify against the certificate; the password is on no command line"
  fi
}
password_list="$work/passwords.txt"
printf '%s\n' "$password" >"$password_list"
signed_test "signed with a PKCS#12 file" "${signed_settings[@]}"

# --- No certificate ----------------------------------------------------------------------------
fresh_folder
if ! make_packages; then
  fail "without a certificate, the packaging failed: $(cat "$work/err.txt")"
elif [[ ! -f $zip || ! -f $msi ]] || ! unpack; then
  fail "without a certificate, the zip or the MSI is missing or cannot be unpacked"
elif ! grep -q "no certificate given: not signed: .*motion-export.exe" "$work/err.txt"; then
  fail "without a certificate, stderr does not say that nothing is signed: $(cat "$work/err.txt")"
else
  signed=()
  while IFS= read -r file; do
    verifies "$file" && signed+=("${file#"$work"/}")
  done < <(binaries)
  verifies "$msi" && signed+=("the MSI")
  if [[ ${#signed[@]} -gt 0 ]]; then
    fail "without a certificate, signed all the same: ${signed[*]}"
  else
    pass "without a certificate: both packages, unsigned, and \"$(grep -m 1 -o 'no certificate given: not signed' "$work/err.txt")\" on stderr"
  fi
fi

# --- Refused: each leaves no package behind ----------------------------------------------------
refused() {
  local what=$1 expected=$2
  shift 2
  fresh_folder
  # Packages of an earlier run, which must go too.
  rm -rf "$out" && mkdir -p "$out" && echo "old" >"$zip" && echo "old" >"$msi"
  if env PATH="$watched:$PATH" "$@" bash "$packages_from_folder" "$folder" "$out" 1.2.3 \
    >/dev/null 2>"$work/err.txt"; then
    fail "$what: the packaging went on"
  elif ! grep -qF -- "$expected" "$work/err.txt"; then
    fail "$what: the message does not say \"$expected\": $(cat "$work/err.txt")"
  elif [[ -n $(ls -A "$out") ]]; then
    fail "$what: left behind: $(ls "$out")"
  elif ! diff -r "$work/pristine" "$work/stand-in" >/dev/null; then
    fail "$what: the package folder's files were changed"
  else
    pass "$what: \"$(cat "$work/err.txt")\", no package left"
  fi
}
refused "a wrong password" \
  "sign: the password in $certificate/wrong-password.txt does not open the certificate $certificate/signer.p12 (wrong password)" \
  MOTION_EXPORT_SIGN_PKCS12="$certificate/signer.p12" \
  MOTION_EXPORT_SIGN_PASSWORD_FILE="$certificate/wrong-password.txt"
refused "a certificate file that is not there" \
  "sign: cannot read the certificate $certificate/missing.p12" \
  MOTION_EXPORT_SIGN_PKCS12="$certificate/missing.p12" \
  MOTION_EXPORT_SIGN_PASSWORD_FILE="$certificate/password.txt"
refused "a certificate file that is no PKCS#12 file" \
  "sign: cannot read the certificate $certificate/cert.pem (not a PKCS#12 file, or damaged)" \
  MOTION_EXPORT_SIGN_PKCS12="$certificate/cert.pem" \
  MOTION_EXPORT_SIGN_PASSWORD_FILE="$certificate/password.txt"
refused "a password file that is not there" \
  "sign: cannot read the password file $certificate/missing.txt" \
  MOTION_EXPORT_SIGN_PKCS12="$certificate/signer.p12" \
  MOTION_EXPORT_SIGN_PASSWORD_FILE="$certificate/missing.txt"

# --- A key on a token ---------------------------------------------------------------------------
# The same key imported into a SoftHSM token of the test's own, used through PKCS#11.
export SOFTHSM2_CONF="$work/softhsm2.conf"
mkdir -p "$work/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$work/tokens" \
  >"$SOFTHSM2_CONF"
pin=48170352
echo "$pin" >"$certificate/pin.txt"
echo 1111 >"$certificate/wrong-pin.txt"
module=/usr/lib/softhsm/libsofthsm2.so
if softhsm2-util --init-token --free --label motion-export-test --pin "$pin" --so-pin 9999 >/dev/null &&
  openssl pkcs8 -topk8 -nocrypt -in "$certificate/key.pem" -out "$work/key.p8" &&
  softhsm2-util --import "$work/key.p8" --token motion-export-test --label signer --id 01 \
    --pin "$pin" >/dev/null; then
  token_settings=(MOTION_EXPORT_SIGN_PKCS11_MODULE="$module"
                  MOTION_EXPORT_SIGN_PKCS11_KEY="pkcs11:token=motion-export-test;object=signer;type=private"
                  MOTION_EXPORT_SIGN_CERTIFICATE="$certificate/cert.pem")
  printf '%s\n' "$pin" >"$password_list"
  signed_test "signed with a key on a token (PKCS#11)" "${token_settings[@]}" \
    MOTION_EXPORT_SIGN_PASSWORD_FILE="$certificate/pin.txt"
  refused "a wrong PIN for the token" \
    "sign: the key pkcs11:token=motion-export-test;object=signer;type=private of $module does not sign (a wrong PIN in $certificate/wrong-pin.txt" \
    "${token_settings[@]}" MOTION_EXPORT_SIGN_PASSWORD_FILE="$certificate/wrong-pin.txt"
else
  fail "cannot make a SoftHSM token with the test's key"
fi

finish_checks
