#!/usr/bin/env bash
# check_readme_steps.sh BUILD_DIR SOURCE_DIR
# Runs the commands README.md gives for setting up, building and installing,
# in the order it gives them, on a clean copy of the source tree (its files
# as git knows them, no build folder): every one must work where the one
# before it left off. The viewer is asked for its version, so no display is
# needed; the whole suite (scripts/test.sh) is this run itself and is not
# started again; the package is installed by desktop_package_apt, so here
# only the file the README names is checked. ccache, where installed, keeps
# repeated runs short.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/expected_files.sh"
build=$1
source=$2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "FAIL: no project version in $build/CMakeCache.txt" >&2; exit 1; }

# The commands of the README's set-up and install sections: its indented
# lines, in order.
commands=$(awk '
  /^## / { inside = ($0 == "## Set-up on a fresh Debian 12 machine" || $0 == "## Install"); next }
  inside && /^    [^ ]/ { sub(/^    /, ""); print }
' "$source/README.md")
[[ -n $commands ]] || { echo "FAIL: no commands found in the README's set-up and install sections" >&2; exit 1; }

# A fixed place, so that ccache finds the same paths each run.
work=$build/readme-steps
rm -rf "$work"
mkdir -p "$work/clone"
trap 'rm -rf "$work"' EXIT
clone=$work/clone
if ! git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "FAIL: $source is not a git checkout to copy the tracked files from" >&2
  exit 1
fi
# The tracked files as they are now (edits included, deleted ones left out).
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
  tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$clone" ||
  { echo "FAIL: cannot copy the source tree" >&2; exit 1; }
[[ ! -e $clone/build ]] || { echo "FAIL: the copy holds a build folder" >&2; exit 1; }
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$clone
fi

run() {  # label, command... : runs in the copy, output in the log, timed
  local label=$1 start=$SECONDS
  shift
  if ! (cd "$clone" && "$@") >"$work/step.log" 2>&1; then
    tail -40 "$work/step.log" >&2
    fail "'$label' failed"
    return 1
  fi
  echo "ok ($((SECONDS - start)) s): $label"
}

while IFS= read -r line; do
  case $line in
    scripts/run.sh*)
      # The viewer starts on what the script built; --version ends it at once.
      run "$line" env -u DISPLAY bash -c "$line --version" || break
      answer=$(tail -1 "$work/step.log")
      [[ $answer == "Orbisk $version" ]] || { fail "'$line --version' ended with '$answer'"; break; }
      ;;
    scripts/test.sh*)
      echo "skipped: $line (the suite this check is part of)"
      ;;
    "cmake --install "*)
      run "$line" env DESTDIR="$work/root" bash -c "$line" || break
      prefix=$(sed -n 's/.*--prefix \([^ ]*\).*/\1/p' <<<"$line")
      actual=$(cd "$work/root$prefix" 2>/dev/null && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
      [[ $actual == "$(expected_files)" ]] || fail "'$line' installed other files than expected:
$(diff <(expected_files) <(echo "$actual"))"
      ;;
    *cpack*)
      run "$line" bash -c "$line" || break
      ;;
    "sudo apt-get install "*)
      # The file it names must be there, one package, readable by dpkg.
      debs=$(cd "$clone" && bash -c "ls -1 ${line#sudo apt-get install }" 2>/dev/null)
      if [[ $(wc -l <<<"$debs") -ne 1 || -z $debs ]]; then
        fail "'$line' does not name exactly one package: '$debs'"
      elif ! dpkg-deb -f "$clone/$debs" Package >/dev/null 2>&1; then
        fail "'$line' names $debs, which dpkg-deb cannot read"
      else
        echo "checked: $line names $debs (installed by desktop_package_apt)"
      fi
      ;;
    *)
      fail "the README gives a command this check does not know how to run: $line"
      ;;
  esac
done <<<"$commands"

[[ $failures -eq 0 ]] && echo "readme: every set-up and install command works in the order given"
[[ $failures -eq 0 ]]
