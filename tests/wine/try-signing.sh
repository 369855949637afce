#!/usr/bin/env bash
# The Windows packages signed as an administrator would sign them, with a code-signing certificate of a CA of the
# test's own (made here with openssl, its key under a password): scripts/windows given the certificate must sign
# every .exe and .dll of the zip and of the MSI, and the MSI itself, each signature verified by osslsigncode against
# that CA and naming the test's signer; given half of it, it must refuse before building anything; given none, it
# must sign nothing. It leaves the build folder with unsigned packages, as scripts/windows makes them by default.
#
#   tests/wine/try-signing.sh BUILD_DIR      BUILD_DIR: the Windows build (VORTAN_WINDOWS_BUILD_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
    fi
}

echo "== A CA and a code-signing certificate of the test's own"
signer="Vortan test signer $$"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
    -subj "/CN=Vortan test CA $$" -addext "basicConstraints=critical,CA:true" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
# Another CA, which issued nothing here: a signature must not verify against it.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/other-ca.key" -out "$work/other-ca.pem" -days 2 \
    -subj "/CN=Another CA $$" -addext "basicConstraints=critical,CA:true" 2>/dev/null
password=test-password-$$
openssl req -newkey rsa:2048 -keyout "$work/signer.key" -passout "pass:$password" -out "$work/signer.csr" \
    -subj "/CN=$signer" 2>/dev/null
printf '%s\n' "basicConstraints=critical,CA:false" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" >"$work/signer.ext"
openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
    -extfile "$work/signer.ext" -out "$work/signer.pem" 2>/dev/null

# Every file of the packages that Windows would check a signature of: the .exe and .dll files of the zip and of
# the MSI, and the MSI itself. One per line, into $work/programs.
unpack_packages() {
    local into=$1
    rm -rf "$into"
    mkdir -p "$into/zip" "$into/msi"
    local zips=("$build"/vortan-*-windows-x64.zip) msis=("$build"/vortan-*.msi)
    [[ -f ${zips[0]} ]] || { echo "No zip in $build" >&2; return 1; }
    (cd "$into/zip" && cmake -E tar xf "${zips[0]}")
    {
        find "$into/zip" -type f \( -iname '*.exe' -o -iname '*.dll' \)
        if [[ -f ${msis[0]} ]]; then
            echo "${msis[0]}"
            msiextract -C "$into/msi" "${msis[0]}" >/dev/null
            find "$into/msi" -type f \( -iname '*.exe' -o -iname '*.dll' \)
        fi
    } >"$work/programs"
}

# Whether the file carries a signature that verifies against the test's CA and names its signer.
signed_by_test_signer() {
    local log
    log=$(osslsigncode verify -CAfile "$work/ca.pem" -in "$1" 2>&1) || { echo "$log" | tail -n 5 >&2; return 1; }
    grep -qF "Subject: /CN=$signer" <<<"$log" || { echo "$1: signed, but not by $signer" >&2; return 1; }
}

every_program() {
    local predicate=$1 file status=0
    while IFS= read -r file; do
        "$predicate" "$file" || { echo "  $file" >&2; status=1; }
    done <"$work/programs"
    return "$status"
}

not_signed() {
    ! osslsigncode verify -CAfile "$work/ca.pem" -in "$1" >/dev/null 2>&1 &&
        ! osslsigncode extract-signature -in "$1" -out "$work/signature" >/dev/null 2>&1
}

has_programs() {
    grep -q '/vortan\.exe$' "$work/programs" && [[ $(grep -ci '\.dll$' "$work/programs") -ge 3 ]]
}

echo "== Half a certificate: refused before anything is built"
half_log=$work/half.log
check "scripts/windows with a certificate and no key fails" \
    eval '! VORTAN_SIGN_CERT="$work/signer.pem" VORTAN_SIGN_KEY= VORTAN_WINDOWS_BUILD_DIR="$build" \
        "$root/scripts/windows" >"$half_log" 2>&1'
check "its message names VORTAN_SIGN_KEY" grep -q VORTAN_SIGN_KEY "$half_log"
check "it built nothing" eval '! grep -q "== Building" "$half_log"'

echo "== Signed: scripts/windows with the certificate, its key and the key's password"
if VORTAN_SIGN_CERT="$work/signer.pem" VORTAN_SIGN_KEY="$work/signer.key" VORTAN_SIGN_PASSWORD="$password" \
    VORTAN_WINDOWS_BUILD_DIR="$build" "$root/scripts/windows" >"$work/signed.log" 2>&1; then
    check "the packages unpack" unpack_packages "$work/signed"
    sed "s|^|  |" "$work/programs"
    check "they hold vortan.exe and the DLLs" has_programs
    check "every .exe and .dll, and the MSI, signed by the test's signer, verified against its CA" \
        every_program signed_by_test_signer
    check "the signature does not verify against another CA" \
        eval '! osslsigncode verify -CAfile "$work/other-ca.pem" -in "$(grep -m1 "/vortan\.exe$" "$work/programs")" \
            >/dev/null 2>&1'
else
    tail -n 20 "$work/signed.log"
    check "scripts/windows signs with the certificate" false
fi

echo "== Without a certificate: nothing signed"
if env -u VORTAN_SIGN_CERT -u VORTAN_SIGN_KEY -u VORTAN_SIGN_PASSWORD VORTAN_WINDOWS_BUILD_DIR="$build" \
    "$root/scripts/windows" >"$work/unsigned.log" 2>&1; then
    check "the packages unpack" unpack_packages "$work/unsigned"
    check "they hold vortan.exe and the DLLs" has_programs
    check "no .exe, .dll or MSI carries a signature" every_program not_signed
else
    tail -n 20 "$work/unsigned.log"
    check "scripts/windows without a certificate" false
fi

echo "== $passed passed, $failed failed"
[[ $failed -eq 0 ]]
