#!/usr/bin/env bash
# Signs Windows programs, DLLs and MSI packages in place (Authenticode, with osslsigncode), with
# a site's or a vendor's code-signing certificate, so that sites that let only signed programs
# run can run them.
#
#   sign.sh FILE...     signs each FILE in place
#   sign.sh --check     checks that the certificate given can be used, and signs nothing
#
# The certificate comes from the environment, in one of two forms:
#   MOTION_EXPORT_SIGN_PKCS12=FILE.p12          a PKCS#12 file with the key and the certificates,
#   MOTION_EXPORT_SIGN_PASSWORD_FILE=FILE       and a file holding its password on its first line;
# or a key on a token or hardware module:
#   MOTION_EXPORT_SIGN_PKCS11_MODULE=MODULE.so  its PKCS#11 module (OpenSSL's pkcs11 engine loads it),
#   MOTION_EXPORT_SIGN_PKCS11_KEY=URI           the key (a pkcs11: URI),
#   MOTION_EXPORT_SIGN_CERTIFICATE=FILE         the certificate and its chain (PEM),
#   MOTION_EXPORT_SIGN_PASSWORD_FILE=FILE       the token's PIN, if it asks for one.
# And, with either:
#   MOTION_EXPORT_SIGN_TIMESTAMP_URL=URL        an RFC 3161 time-stamping service, so that the
#                                               signatures stay valid once the certificate expires.
# The password is handed to osslsigncode as its file (-readpass), never on a command line that
# others can see. Without a certificate nothing is signed, and the files are named on stderr.
# A certificate or password that cannot be read or used ends the run with exit status 1 and a
# message naming the file; a file that failed to be signed is left as it was.
set -euo pipefail
p12=${MOTION_EXPORT_SIGN_PKCS12:-}
module=${MOTION_EXPORT_SIGN_PKCS11_MODULE:-}
password_file=${MOTION_EXPORT_SIGN_PASSWORD_FILE:-}
timestamp_url=${MOTION_EXPORT_SIGN_TIMESTAMP_URL:-}

fail() {
  echo "sign: $*" >&2
  exit 1
}

check=
if [[ ${1:-} == --check ]]; then
  check=yes
  shift
fi
if [[ -z $check && $# -eq 0 ]]; then
  echo "usage: sign.sh FILE... | sign.sh --check" >&2
  exit 2
fi

if [[ -z $p12 && -z $module ]]; then
  if [[ -n $check ]]; then
    echo "sign: no certificate given (MOTION_EXPORT_SIGN_PKCS12 or MOTION_EXPORT_SIGN_PKCS11_MODULE):" \
      "the package will not be signed" >&2
  else
    echo "sign: no certificate given: not signed: $(for file in "$@"; do basename "$file"; done |
      paste -sd ' ')" >&2
  fi
  exit 0
fi
[[ -n $p12 && -n $module ]] &&
  fail "MOTION_EXPORT_SIGN_PKCS12 and MOTION_EXPORT_SIGN_PKCS11_MODULE are both set: give one"
command -v osslsigncode >/dev/null || fail "osslsigncode is not installed"

readable() {  # FILE WHAT
  [[ -f $1 && -r $1 ]] || fail "cannot read $2 $1"
}
if [[ -n $password_file ]]; then
  readable "$password_file" "the password file"
fi

key_arguments=()
if [[ -n $p12 ]]; then
  readable "$p12" "the certificate"
  [[ -n $password_file ]] ||
    fail "MOTION_EXPORT_SIGN_PASSWORD_FILE is not set: the password of $p12 is read from a file"
  # Opened once here, so that a wrong password or a damaged file is told as such, before any file
  # is signed. (Its own message from OpenSSL is kept for the details.)
  if ! details=$(openssl pkcs12 -in "$p12" -passin "file:$password_file" -nodes 2>&1 >/dev/null) &&
    ! details=$(openssl pkcs12 -legacy -in "$p12" -passin "file:$password_file" -nodes 2>&1 >/dev/null); then
    if grep -qi 'mac verify failure\|invalid password' <<<"$details"; then
      fail "the password in $password_file does not open the certificate $p12 (wrong password)"
    fi
    fail "cannot read the certificate $p12 (not a PKCS#12 file, or damaged): $(head -n 1 <<<"$details")"
  fi
  key_arguments=(-pkcs12 "$p12" -readpass "$password_file")
else
  key=${MOTION_EXPORT_SIGN_PKCS11_KEY:-}
  certificate=${MOTION_EXPORT_SIGN_CERTIFICATE:-}
  readable "$module" "the PKCS#11 module"
  [[ -n $key ]] || fail "MOTION_EXPORT_SIGN_PKCS11_KEY is not set: which key of $module signs?"
  [[ -n $certificate ]] || fail "MOTION_EXPORT_SIGN_CERTIFICATE is not set: the certificate of $key"
  readable "$certificate" "the certificate"
  openssl x509 -in "$certificate" -noout 2>/dev/null ||
    fail "cannot read the certificate $certificate (not a PEM certificate)"
  key_arguments=(-pkcs11module "$module" -key "$key" -certs "$certificate")
  [[ -z $password_file ]] || key_arguments+=(-readpass "$password_file")
  # Whether the token opens with the PIN and holds the key shows only in signing: a program made
  # for the purpose is signed, so that a wrong PIN is told now, before any file is signed.
  probe=$(mktemp -d)
  trap 'rm -rf "$probe"' EXIT
  echo 'int main(void) { return 0; }' >"$probe/probe.c"
  x86_64-w64-mingw32-gcc-posix "$probe/probe.c" -o "$probe/probe.exe" ||
    fail "cannot make a program to try the key on (x86_64-w64-mingw32-gcc-posix)"
  if ! details=$(osslsigncode sign "${key_arguments[@]}" -h sha256 -in "$probe/probe.exe" \
    -out "$probe/signed.exe" </dev/null 2>&1); then
    fail "the key $key of $module does not sign (a wrong PIN in ${password_file:-no PIN file}," \
      "or no such key): $(grep -i -m 1 'error' <<<"$details" || tail -n 1 <<<"$details")"
  fi
fi
if [[ -n $check ]]; then
  echo "sign: the package will be signed with ${p12:-$key}" >&2
  exit 0
fi

timestamp=()
[[ -z $timestamp_url ]] || timestamp=(-ts "$timestamp_url")
for file in "$@"; do
  readable "$file" "the file to sign"
  signed="$file.signing"
  if ! output=$(osslsigncode sign "${key_arguments[@]}" "${timestamp[@]}" -h sha256 \
    -n "motion-export" -in "$file" -out "$signed" </dev/null 2>&1); then
    rm -f "$signed"
    fail "cannot sign $file: $(grep -v '^\s*$' <<<"$output" | tail -n 3 | paste -sd ' ')"
  fi
  mv "$signed" "$file"
done
echo "sign: signed $# file(s) with ${p12:-$key}" >&2
