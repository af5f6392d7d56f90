#!/usr/bin/env bash
# The release's packaging with and without a certificate, on the built files:
#   signing_test.sh WINDOWS_BUILD
# It makes its own self-signed code-signing certificate, so osslsigncode
# verifies against that certificate as the CA. With WINEPREFIX set it also
# installs the signed setup program under Wine, for the uninstaller that the
# setup program writes only when it runs.
set -u
windows=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
setup=$(cd "$windows" && ls ZOBRIN-setup-*.exe)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/tool/expect.sh
. "$(dirname "$0")/expect.sh"
verified() {  # verified FILE: "verified" when its signature chains to the test's certificate
  osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1 && echo verified
}
zip_entry() {  # zip_entry ZIP NAME OUT
  python3 -c 'import sys, zipfile; open(sys.argv[3], "wb").write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' "$@"
}
release_files() {  # what a package run left in its folder, hidden ones too
  ls -A "$1" 2>/dev/null | tr '\n' ' '
}

# A password with blanks, quotes and a dollar: it must reach osslsigncode as
# it stands.
password='pa ss"wo$rd'\''1'
printf '%s' "$password" >"$work/password"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=ZOBRIN test signer" -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
openssl pkcs12 -export -in "$work/cert.pem" -inkey "$work/key.pem" -out "$work/cert.p12" \
  -passout "file:$work/password"

# osslsigncode behind a stand-in that notes how it was called and the mode of
# the password file it was given, so that the password is seen never to be
# on a command line.
mkdir "$work/bin"
cat >"$work/bin/osslsigncode" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$work/calls"
prev=""
for a in "\$@"; do
  [ "\$prev" = -readpass ] && stat -c '%a' "\$a" >>"$work/modes"
  prev=\$a
done
exec $(command -v osslsigncode) "\$@"
EOF
chmod +x "$work/bin/osslsigncode"
export PATH="$work/bin:$PATH"
unset ZOBRIN_SIGN_CERT ZOBRIN_SIGN_PASSWORD ZOBRIN_SIGN_TIMESTAMP_URL
export SOURCE_DATE_EPOCH=1700000000
exe_sum=$(sha256sum <"$windows/ZOBRIN.exe")

# Without a certificate: it says so, and the release holds the build's bytes.
out=$("$root/scripts/package.sh" "$windows" "$work/unsigned" 2>&1)
expect "unsigned: exit" "$?" 0
expect "unsigned: says so" "$(grep -c '^not signed' <<<"$out")" 1
expect "unsigned: the build's setup program" "$(cmp -s "$windows/$setup" "$work/unsigned/$setup" && echo same)" same
zip_entry "$work/unsigned/"*.zip ZOBRIN.exe "$work/unsigned.exe"
expect "unsigned: the build's ZOBRIN.exe in the zip" "$(cmp -s "$windows/ZOBRIN.exe" "$work/unsigned.exe" && echo same)" same
expect "unsigned: the zip's entries" \
  "$(python3 -c 'import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1]).namelist())' "$work/unsigned/"*.zip)" \
  "ZOBRIN.exe 사용법.html"
zip_entry "$work/unsigned/"*.zip 사용법.html "$work/guide.html"
expect "unsigned: the guide the program carries" "$(cmp -s "$windows/guide/guide.html" "$work/guide.html" && echo same)" same
expect "unsigned: osslsigncode never ran" "$(cat "$work/calls" 2>/dev/null)" ""

# With one: the three programs are signed, and the build's own stay as they were.
out=$(ZOBRIN_SIGN_CERT="$work/cert.p12" ZOBRIN_SIGN_PASSWORD="$password" \
  "$root/scripts/package.sh" "$windows" "$work/signed" 2>&1)
expect "signed: exit" "$?" 0
signed=$work/signed
expect "signed: the release" "$(release_files "$signed")" "$(release_files "$work/unsigned")"
expect "signed: the setup program" "$(verified "$signed/$setup")" verified
zip_entry "$signed/"*.zip ZOBRIN.exe "$work/signed.exe"
expect "signed: ZOBRIN.exe in the zip" "$(verified "$work/signed.exe")" verified
expect "signed: SHA256SUMS" "$(cd "$signed" && sha256sum --quiet -c SHA256SUMS && echo good)" good
expect "signed: the build's ZOBRIN.exe untouched" "$(sha256sum <"$windows/ZOBRIN.exe")" "$exe_sum"
expect "signed: the password in no output" "$(grep -cF "$password" <<<"$out")" 0
expect "signed: the password on no command line" "$(grep -cF "$password" "$work/calls")" 0
# ZOBRIN.exe, the uninstaller, the setup program; SHA-256, no time stamp.
expect "signed: three signings" "$(grep -c '^sign .*-h sha256' "$work/calls")" 3
expect "signed: no time stamp server" "$(grep -c -- '-ts' "$work/calls")" 0
expect "signed: the password file private" "$(sort -u "$work/modes")" 600

# A certificate that cannot be used leaves nothing, and no signed file half
# way; the previous release in the folder goes too.
while IFS='|' read -r name cert pass stamp said; do
  cp -r "$work/unsigned" "$work/failed"
  out=$(ZOBRIN_SIGN_CERT="$cert" ZOBRIN_SIGN_PASSWORD="$pass" ZOBRIN_SIGN_TIMESTAMP_URL="$stamp" \
    "$root/scripts/package.sh" "$windows" "$work/failed" 2>&1)
  expect "$name: exit" "$?" 1
  expect "$name: says why" "$(grep -c "$said" <<<"$out")" 1
  expect "$name: nothing made" "$(release_files "$work/failed")" ""
  expect "$name: the password in no output" "$(grep -cF "$password" <<<"$out")" 0
  rm -rf "$work/failed"
done <<EOF
wrong password|$work/cert.p12|not the password||^sign.sh: could not sign
no such certificate|$work/missing.p12|$password||cannot read the certificate
no time stamp server answers|$work/cert.p12|$password|http://127.0.0.1:9/|^sign.sh: could not sign
EOF
expect "a named time stamp server is asked" "$(grep -c -- '-ts http://127.0.0.1:9/' "$work/calls")" 1

# The uninstaller that the signed setup program writes.
if [ -n "${WINEPREFIX:-}" ]; then
  # Under Program Files: the setup program installs nowhere else.
  folder='C:\Program Files\zobrin-signing-test'
  installed="$WINEPREFIX/drive_c/Program Files/zobrin-signing-test"
  # An install left behind would move the next install's default folder here.
  trap 'rm -rf "$work"; [ -f "$installed/uninstall.exe" ] && wine cmd /c "$(winepath -w "$installed/uninstall.exe") /S" >/dev/null 2>&1; rm -rf "$installed"' EXIT
  # /D= stands last and unquoted, blank and all: cmd passes it on as it stands.
  wine cmd /c "$(winepath -w "$signed/$setup") /S /D=$folder" >/dev/null 2>&1
  expect "installed: exit" "$?" 0
  expect "installed: the uninstaller" "$(verified "$installed/uninstall.exe")" verified
  expect "installed: ZOBRIN.exe" "$(verified "$installed/ZOBRIN.exe")" verified
  # Run as a copy, told the folder, it waits and leaves no entry behind.
  cp "$installed/uninstall.exe" "$work/uninstall.exe"
  wine cmd /c "$(winepath -w "$work/uninstall.exe") /S _?=$folder" >/dev/null 2>&1
  expect "uninstalled: exit" "$?" 0
  expect "uninstalled: the folder" "$(release_files "$installed")" ""
fi

expect_summary
