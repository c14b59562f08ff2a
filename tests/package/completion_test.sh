#!/usr/bin/env bash
# The bash completion of rewrap, called as bash calls it (COMP_WORDS, COMP_CWORD) in a
# scratch folder, against a table of command lines: what COMPREPLY offers, in sorted
# order and separated by '|', and the options the completion asks readline for.
#   completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch -- a.txt ab.txt 'my notes.txt' -dash.txt
mkdir docs && touch docs/x.txt

# shellcheck source=/dev/null
source "$completion" || exit 1
options=()
compopt() { options+=("$*"); }  # readline's options, recorded

failures=0
# check EXPECTED OPTIONS WORD... : the last word is the one being completed.
check() {
  local expected=$1 expected_options=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  options=()
  _rewrap
  local offered
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
  if [ "$offered" != "$expected" ] || [ "${options[*]}" != "$expected_options" ]; then
    echo "FAIL: $(printf '[%s]' "$@"): offered '$offered' (options '${options[*]}'), expected '$expected' (options '$expected_options')"
    failures=$((failures + 1))
  fi
}

switches='/?|/B|/C=|/D|/M|/U'
files='-dash.txt|a.txt|ab.txt|docs|my notes.txt'
# The first word: a file name, or a whole command line of its own.
check "$files" '-o filenames' rewrap ''
check 'a.txt|ab.txt' '-o filenames' rewrap a
check "my notes.txt" '-o filenames' rewrap "'my"
check 'docs/x.txt' '-o filenames' rewrap docs/
check "$work/a.txt|$work/ab.txt" '-o filenames' rewrap "$work/a"
check '-|--help|--version' '' rewrap -
check '--version' '' rewrap --v
check '-dash.txt' '-o filenames' rewrap -d
check '/?' '' rewrap /
check '/?' '' rewrap '/?'
check '' '' rewrap /B  # no other switch before the name
# After a file name: the switches, or more names once one is begun; after a switch,
# switches only.
check "$switches" '' rewrap a.txt ''
check 'ab.txt' '-o filenames' rewrap a.txt ab
check "$switches" '' rewrap a.txt /
check '/C=' '-o nospace' rewrap a.txt /c
check '/M' '' rewrap a.txt /m
check '/?|/C=|/D|/M|/U' '' rewrap a.txt /B ''
check '/?|/C=|/D' '' rewrap a.txt /u /m /b ''
check '/?|/C=|/U' '' rewrap a.txt /d /m /b ''
check '/?|/B|/D|/M|/U' '' rewrap a.txt /C = 60 /
check '/?|/B|/D|/M|/U' '' rewrap a.txt /c=60 /
check '' '' rewrap a.txt /B /x
# After the lone '-' of standard input: switches only, no name, no /M.
check '/?|/B|/C=|/D|/U' '' rewrap - ''
check '/C=' '-o nospace' rewrap - /c
check '/?|/C=|/D|/U' '' rewrap - /b ''
check '' '' rewrap - a
check '' '' rewrap - /m
# The width after /C= is the user's; the whole command lines take nothing more.
check '' '' rewrap a.txt /C =
check '' '' rewrap a.txt /C = ''
check '' '' rewrap --help ''
check '' '' rewrap --version ''
check '' '' rewrap '/?' ''

# Registered for the command name, as bash-completion loads it.
[ "$(complete -p rewrap)" = "complete -F _rewrap rewrap" ] || {
  echo "FAIL: registered as '$(complete -p rewrap)'"
  failures=$((failures + 1))
}
[ "$failures" -eq 0 ] || exit 1
echo "completion: every case passed"
