#!/usr/bin/env bash
# scripts/melodi in a repository of its own, with stand-ins for install-deps and cmake that log
# their calls: it checks the packages and builds when something changed, and runs the program
# at once when nothing did.
#
# Usage: melodi_script_test.sh SCRIPTS_MELODI
set -euo pipefail

script=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
repo=$scratch/repo
log=$scratch/log
failures=0

mkdir -p "$repo/scripts" "$repo/cli" "$scratch/tools"
cp "$script" "$repo/scripts/melodi"
echo 'int main() {}' >"$repo/cli/main.cpp"
cat >"$repo/scripts/install-deps" <<EOF
#!/usr/bin/env bash
echo install-deps >>"$log"
EOF
# cmake: -S SRC -B DIR configures (a cache), --build DIR builds (the program and the control),
# failing while the repository holds a file named broken.
cat >"$scratch/tools/cmake" <<EOF
#!/usr/bin/env bash
if [[ \$1 == --build ]]; then
  echo build >>"$log"
  [[ -e "$repo/broken" ]] && { echo "error: broken" >&2; exit 1; }
  mkdir -p "\$2/bin"
  printf '#!/bin/sh\necho "melodi \$*"\n' >"\$2/bin/melodi"
  chmod +x "\$2/bin/melodi"
  : >"\$2/bin/MELODI\\\$.VBX"
else
  echo configure >>"$log"
  mkdir -p "\$4"
  : >"\$4/CMakeCache.txt"
fi
EOF
chmod +x "$repo/scripts/melodi" "$repo/scripts/install-deps" "$scratch/tools/cmake"
export PATH=$scratch/tools:$PATH
unset MELODI_BUILD_ROOT

# check NAME EXPECTED-CALLS: runs the script; its output and the calls it made (one line, in
# order) must be as expected.
check() {
  local name=$1 expected=$2 output calls
  : >"$log"
  output=$("$repo/scripts/melodi" --version 2>/dev/null) || output="exit $?: $output"
  calls=$(paste -sd ' ' "$log")
  if [[ "$calls" != "$expected" ]]; then
    echo "FAIL $name: calls '$calls', expected '$expected'"
    failures=$((failures + 1))
  elif [[ "$expected" != *build* || ! -e "$repo/broken" ]] && [[ "$output" != "melodi --version" ]]; then
    echo "FAIL $name: output '$output'"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# Change times are compared to the stamp's modification time, to the nanosecond; a pause keeps
# a change apart from the stamp on file systems that keep coarser times.
later() { sleep 0.02; }

check "first run" "install-deps configure build"
check "nothing changed" ""
later && echo '// edited' >>"$repo/cli/main.cpp"
check "a file edited" "install-deps build"
check "then nothing" ""
later && cp -p "$repo/cli/main.cpp" "$repo/cli/copy.cpp" && touch -d 2000-01-01 "$repo/cli/copy.cpp"
check "a file copied in with an old time" "install-deps build"
later && rm "$repo/cli/copy.cpp"
check "a file removed" "install-deps build"
later && mkdir -p "$repo/build/other" && : >"$repo/build/other/out.o"
check "a change in the build folders" ""
later && : >"$repo/broken"
output=$("$repo/scripts/melodi" --version 2>&1) && status=0 || status=$?
if [[ $status == 1 && "$output" == *"error: broken"* ]]; then
  echo "ok   a failing build shows its messages"
else
  echo "FAIL a failing build: exit $status, output '$output'"
  failures=$((failures + 1))
fi
check "a failed build is tried again" "install-deps build"
later && rm "$repo/broken"
check "mended" "install-deps build"
rm "$repo/build/normal/bin/melodi"
check "the program gone" "install-deps build"
check "at rest" ""

# In a git repository, what git tracks at the top is the build's; tunes and outputs kept beside
# it in the checkout are not, nor do they cost a check.
if command -v git >/dev/null; then
  git -C "$repo" init -q
  git -C "$repo" add cli scripts
  git -C "$repo" -c user.name=test -c user.email=test@example.com commit -qm tracked
  later && : >"$repo/cli/after-commit" && rm "$repo/cli/after-commit"
  check "a git repository" "install-deps build"
  later && mkdir -p "$repo/mid" && : >"$repo/mid/tune.mid" && : >"$repo/tune.mld"
  check "outputs beside the tracked files" ""
  later && : >"$repo/cli/new.cpp"
  check "a new file in a tracked folder" "install-deps build"
  : >"$repo/gone" && git -C "$repo" add gone
  git -C "$repo" -c user.name=test -c user.email=test@example.com commit -qm gone
  later && echo '// edited' >>"$repo/cli/main.cpp"
  check "an edit after a commit" "install-deps build"
  later && rm "$repo/gone"
  check "a tracked file at the top removed" "install-deps build"
  check "at rest in git" ""
fi

((failures == 0))
