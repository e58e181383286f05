#!/usr/bin/env bash
# Asks the shell completions of quillet-cli what they offer after a line, case by case: bash
# (with bash-completion loaded and without it), fish, and zsh (read for its syntax).
# Exit 77 skips when the shell is missing.
#   completion_test.sh bash|fish|zsh COMPLETIONS_DIR
set -euo pipefail
shell=$1
dir=$2

command -v "$shell" >/dev/null || { echo "SKIP: no $shell"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/ab" "$work/ad"
touch "$work/ac"

failures=0
all_options="--all --dir --help --high --jobs --json --no-lyrics --no-tags --output --proxy \
--row --rows --service --version"
# A line (the cursor at its end), then the words offered, sorted.
cases=(
    "quillet-cli |download lyrics resolve search"
    "quillet-cli d|download"
    "quillet-cli --|$all_options"
    "quillet-cli search x --|--help --json --proxy --service --version"
    "quillet-cli resolve x --|--help --high --json --proxy --row --service --version"
    "quillet-cli lyrics x --|--help --json --proxy --row --service --version"
    "quillet-cli download x --no|--no-lyrics --no-tags"
    "quillet-cli --dir $work/ab download x --no|--no-lyrics --no-tags"
    "quillet-cli --output a/b s|search"
    "quillet-cli --row 2 --jobs 3 r|resolve"
    "quillet-cli -- |download lyrics resolve search"
    "quillet-cli download -- x --|"
    "quillet-cli download x |"
    "quillet-cli download x --dir $work/a|$work/ab $work/ad"
    "quillet-cli download x --output |"
    "quillet-cli download x --row |"
    "quillet-cli download x --rows 1|"
    "quillet-cli download x --jobs 1|1 10 11 12 13 14 15 16"
    "quillet-cli download x --service h|"
    "quillet-cli download x --proxy |"
)
# Lines whose "=" or ":" bash breaks into words of their own; bash-completion joins them.
joined_cases=(
    "quillet-cli download x --dir=$work/a|$work/ab $work/ad"
    "quillet-cli --proxy=http://h:1 r|resolve"
    "quillet-cli --service h:1 download x --j|--jobs --json"
)

check() {
    local what=$1 line=$2 expected=$3 got=$4
    if [ "$got" != "$expected" ]; then
        echo "FAIL ($what) '$line': got '$got', expected '$expected'" >&2
        failures=$((failures + 1))
    fi
}

sorted() { tr ' ' '\n' | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'; }

# The words bash would hand over for LINE: split at blanks, and at "=" and ":", which are
# words of their own.
bash_complete() {
    local loader=$1 line=$2
    bash --norc --noprofile -c '
        loader=$1 file=$2 line=$3
        [ -n "$loader" ] && source "$loader"
        source "$file"
        COMP_WORDS=() word=""
        for ((i = 0; i < ${#line}; i++)); do
            c=${line:i:1}
            if [[ $c == [[:blank:]] ]]; then
                [[ -n $word ]] && COMP_WORDS+=("$word")
                word=""
            elif [[ $c == [=:] ]]; then
                [[ -n $word ]] && COMP_WORDS+=("$word")
                COMP_WORDS+=("$c")
                word=""
            else
                word+=$c
            fi
        done
        if [[ $line == *[[:blank:]] || -n $word ]]; then COMP_WORDS+=("$word"); fi
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$line
        COMP_POINT=${#line}
        COMPREPLY=()
        _quillet_cli
        printf "%s\n" "${COMPREPLY[@]}"
    ' bash "$loader" "$dir/quillet-cli.bash" "$line" | tr '\n' ' '
}

case $shell in
    bash)
        loader=""
        for candidate in /usr/share/bash-completion/bash_completion \
            /etc/bash_completion; do
            [ -f "$candidate" ] && { loader=$candidate; break; }
        done
        [ -n "$loader" ] || { echo "SKIP: no bash-completion"; exit 77; }
        for entry in "${cases[@]}" "${joined_cases[@]}"; do
            line=${entry%|*}
            check "bash-completion" "$line" "${entry##*|}" "$(bash_complete "$loader" "$line" | sorted)"
        done
        # Without bash-completion the file still answers (the joined lines need it).
        for entry in "${cases[@]}"; do
            line=${entry%|*}
            check "plain bash" "$line" "${entry##*|}" "$(bash_complete "" "$line" | sorted)"
        done
        # Loaded the way bash-completion loads it: by the program's name.
        bash --norc --noprofile -c "source '$loader'; source '$dir/quillet-cli.bash'; complete -p quillet-cli" |
            grep -q -- "-F _quillet_cli quillet-cli" || { echo "FAIL: not registered" >&2; failures=$((failures + 1)); }
        ;;
    fish)
        for entry in "${cases[@]}" "${joined_cases[@]}"; do
            line=${entry%|*}
            [[ $line == *=* ]] && continue # fish completes "--dir=" itself, as one token
            got=$(fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$dir/quillet-cli.fish" "$line" |
                cut -f1 | sed "s|/\$||" | sorted)
            check "fish" "$line" "${entry##*|}" "$got"
        done
        ;;
    zsh)
        zsh -n "$dir/_quillet-cli" || { echo "FAIL: zsh syntax" >&2; failures=$((failures + 1)); }
        head -n 1 "$dir/_quillet-cli" | grep -qx '#compdef quillet-cli' ||
            { echo "FAIL: no #compdef line" >&2; failures=$((failures + 1)); }
        ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "$shell completion: ok"
