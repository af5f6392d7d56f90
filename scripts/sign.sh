#!/usr/bin/env bash
# Signs each FILE in place with Authenticode (SHA-256):
#   sign.sh FILE...
# with the PKCS#12 certificate (.pfx, .p12) that ZOBRIN_SIGN_CERT names,
# opened with ZOBRIN_SIGN_PASSWORD, and a time stamp from the server that
# ZOBRIN_SIGN_TIMESTAMP_URL names, when it names one. A file that cannot be
# signed stays as it was, and the script fails. makensis calls it too, on the
# uninstaller and the setup program (scripts/make-setup.sh --sign).
set -euo pipefail
fail() {
  echo "sign.sh: $*" >&2
  exit 1
}
cert=${ZOBRIN_SIGN_CERT:-}
[ -n "$cert" ] || fail "ZOBRIN_SIGN_CERT names no certificate"
[ -n "${ZOBRIN_SIGN_PASSWORD+set}" ] || fail "ZOBRIN_SIGN_PASSWORD, the password of $cert, is not set"
[ -f "$cert" ] && [ -r "$cert" ] || fail "cannot read the certificate $cert"
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (scripts/setup.sh installs it)"

# osslsigncode reads the password from a file that only this user can read:
# on its command line every process on the machine could see it.
private=$(mktemp -d "${TMPDIR:-/tmp}/zobrin-sign.XXXXXX")
trap 'rm -rf "$private"' EXIT
trap 'exit 130' INT TERM
(umask 077 && printf '%s' "$ZOBRIN_SIGN_PASSWORD" >"$private/password")

args=(sign -pkcs12 "$cert" -readpass "$private/password" -h sha256)
if [ -n "${ZOBRIN_SIGN_TIMESTAMP_URL:-}" ]; then
  args+=(-ts "$ZOBRIN_SIGN_TIMESTAMP_URL")
fi
for file in "$@"; do
  signed="$file.signed"
  rm -f "$signed"
  if ! osslsigncode "${args[@]}" -in "$file" -out "$signed" >"$private/log" 2>&1; then
    rm -f "$signed"
    echo "sign.sh: could not sign $file with $cert (a wrong password, no certificate with its key in the file," >&2
    echo "or no answer from the time stamp server); osslsigncode said:" >&2
    sed 's/^/  /' "$private/log" >&2
    exit 1
  fi
  mv -f "$signed" "$file"
  echo "signed $file"
done
