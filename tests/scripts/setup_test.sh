#!/usr/bin/env bash
# scripts/setup against stand-ins for dpkg-query, sudo, sleep and apt-get: a
# missing package is installed even while another apt holds the locks for a
# while, and every apt-get call waits for the dpkg lock.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
log="$fake/apt.log"

cat >"$fake/dpkg-query" <<'SH'
#!/usr/bin/env bash
# Everything is installed but cmake.
[ "${!#}" = cmake ] && exit 1
printf 'install ok installed'
SH
cat >"$fake/sudo" <<'SH'
#!/usr/bin/env bash
exec "$@"
SH
printf '#!/bin/sh\nexit 0\n' >"$fake/sleep"
cat >"$fake/apt-get" <<SH
#!/usr/bin/env bash
echo "\$*" >>"$log"
# The lists' lock is held for the first two updates.
if [[ " \$* " == *" update "* ]] && [ "\$(grep -c ' update ' "$log")" -le 2 ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
SH
chmod +x "$fake"/*

fail() { echo "FAIL: $*" >&2; cat "$log" >&2; exit 1; }
PATH="$fake:$PATH" "$here/scripts/setup" >"$fake/out" 2>&1 || fail "setup exited $?: $(cat "$fake/out")"
[ "$(grep -c ' update ' "$log")" -eq 3 ] || fail "the update was not retried until the lock was free"
grep -q 'install .*cmake' "$log" || fail "cmake was not installed"
grep -vq -- '-o DPkg::Lock::Timeout=' "$log" && fail "an apt-get call does not wait for the lock"
grep -q 'waiting for it' "$fake/out" || fail "no word about waiting"

# Any other failure of the update ends the set-up at once.
: >"$log"
cat >"$fake/apt-get" <<SH
#!/usr/bin/env bash
echo "\$*" >>"$log"
echo "E: The repository is not signed." >&2
exit 100
SH
if PATH="$fake:$PATH" "$here/scripts/setup" >"$fake/out" 2>&1; then fail "a failed update was reported as success"; fi
[ "$(wc -l <"$log")" -eq 1 ] || fail "a failure other than the lock was retried"
echo "setup: ok"
