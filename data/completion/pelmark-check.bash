# bash completion for pelmark-check: its options, the values some of them
# take, and folders and dBASE tables (*.dbf in any letter case) as the
# arguments. Loaded by bash-completion when pelmark-check is first
# completed; without it, source this file.

_pelmark_check()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    # bash splits "--metrics=FILE" at the "=": "--metrics" "=" "FILE".
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi

    case $prev in
        -j | --jobs)
            COMPREPLY=($(compgen -W '1 2 4 8 16 32 64' -- "$cur"))
            return
            ;;
        --exclude)
            COMPREPLY=()  # a pattern of the user's own
            return
            ;;
        --metrics | --exclude-from)
            compopt -o filenames 2>/dev/null
            local IFS=$'\n'
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--repair --yes --cut-fragment --json -j --jobs --exclude --exclude-from --metrics
            -x --one-file-system --cross-mounts --help --version --' -- "$cur"))
        return
    fi

    compopt -o filenames 2>/dev/null
    local IFS=$'\n' name
    COMPREPLY=($(compgen -d -- "$cur"))
    for name in $(compgen -f -- "$cur"); do
        [[ -f $name && ${name,,} == *.dbf ]] && COMPREPLY+=("$name")
    done
}
complete -F _pelmark_check pelmark-check
