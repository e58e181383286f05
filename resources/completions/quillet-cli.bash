# bash completion for quillet-cli                          -*- shell-script -*-

# The command the words name so far: the first word that is neither an option nor the value
# of one (options may stand before it).
_quillet_cli_command()
{
    local i word
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        case $word in
            --) ((i + 1 < cword)) && printf '%s\n' "${words[i + 1]}"
                return ;;
            --row | --rows | --jobs | --dir | --output | --service | --proxy) ((i++)) ;;
            -*) ;;
            *) printf '%s\n' "$word"
                return ;;
        esac
    done
}

_quillet_cli()
{
    local cur prev words cword split=false
    if declare -F _init_completion >/dev/null; then
        _init_completion -s -n : || return
    else
        # Without bash-completion: the line up to the cursor, split at blanks.
        read -ra words <<<"${COMP_LINE:0:COMP_POINT}"
        [[ ${COMP_LINE:0:COMP_POINT} == *[[:blank:]] ]] && words+=("")
        cword=$((${#words[@]} - 1))
        cur=${words[cword]}
        prev=${words[cword - 1]}
        if [[ $cur == --*=* ]]; then
            prev=${cur%%=*}
            cur=${cur#*=}
            split=true
        fi
    fi

    case $prev in
        --dir)
            if declare -F _filedir >/dev/null; then
                _filedir -d
            else
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            fi
            return
            ;;
        --jobs)
            mapfile -t COMPREPLY < <(compgen -W "$(printf '%s ' {1..16})" -- "$cur")
            return
            ;;
        --row | --rows | --output | --service | --proxy)
            # A number, a list of rows, a template or a host: nothing to offer.
            return
            ;;
    esac
    $split && return

    local i options_end=false
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && options_end=true # only words from there on
    done

    local command
    command=$(_quillet_cli_command)
    if [[ $cur == -* ]] && ! $options_end; then
        local options="--service --proxy --help --version"
        case $command in
            search) options+=" --json" ;;
            resolve) options+=" --row --high --json" ;;
            download)
                options+=" --row --rows --all --jobs --high --dir --output --no-tags"
                options+=" --no-lyrics --json"
                ;;
            lyrics) options+=" --row --json" ;;
            *)
                options+=" --row --rows --all --jobs --high --dir --output --no-tags"
                options+=" --no-lyrics --json"
                ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "search resolve download lyrics" -- "$cur")
    fi
    # After the command comes the keyword, a free word.
}
complete -F _quillet_cli quillet-cli

# ex: filetype=sh
