#!/usr/bin/env bash
# The bash completion of brackenholdctl: commands come from the tool's --help, options are
# offered after "-", and task arguments complete to the IDs "brackenholdctl list" prints, also
# from the start of a task's name.
set -uo pipefail
bin=$1 completion=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state HOME=$work
export PATH=$bin:$PATH
store=$work/store.db
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Tasks\\41]\r\n"ID"="41"\r\n"Name"="Nightly Photos"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Tasks\\57]\r\n"ID"="57"\r\n"Name"="Documents"\r\n' \
    >"$work/tasks.reg"
brackenholdctl --registry "$store" import "$work/tasks.reg" || fail "import of the tasks failed"
brackenholdctl --registry "$store" list | cut -f1,2 >"$work/list"
[ "$(sort "$work/list" | tr '\t\n' ':;')" = "41:Nightly Photos;57:Documents;" ] || fail "unexpected list: $(cat "$work/list")"

source /usr/share/bash-completion/bash_completion || fail "bash-completion is not installed"
source "$completion"

# complete LINE: the candidates for the last word of LINE ("" when it ends with a blank).
complete_line() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -r -a COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _brackenholdctl brackenholdctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
expect() {
    local got
    got=$(complete_line "$1")
    [ "$got" = "$2" ] || fail "completing '$1': got '$got', expected '$2'"
}

commands=$(brackenholdctl --help | awk '/^Commands:/ {on = 1; next} on && /^$/ {exit} on {print $1}' | sort | tr '\n' ' ')
expect "brackenholdctl " "$commands"
expect "brackenholdctl --registry $store li" "list "
expect "brackenholdctl --" "--help --registry --version "
expect "brackenholdctl --registry $store run " "41 57 "
expect "brackenholdctl --registry $store run 41 5" "57 "
expect "brackenholdctl --registry $store run night" "41 "
expect "brackenholdctl --registry=$store trust-certificate D" "57 "
expect "brackenholdctl --registry $store trust-certificate 57 " ""
touch "$work/settings.reg"
expect "brackenholdctl export $work/sett" "$work/settings.reg "
echo "ok"
