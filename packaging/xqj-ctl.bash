# bash completion for xqj-ctl                                 -*- shell-script -*-

_xqj_ctl() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --tcp | --password | --read-delay | --response-time | --handling-time | --timeout)
            return ;;
        --serial)
            # The station's links: here in a station folder, else the user's.
            local ports=data/ports i
            [[ -d $ports ]] || ports=${XDG_DATA_HOME:-$HOME/.local/share}/xqj-program/data/ports
            for ((i = 1; i < cword; i++)); do
                [[ ${words[i]} == --ports ]] && ports=${words[i + 1]}
            done
            local names=()
            [[ -d $ports ]] && names=($(command ls -1 -- "$ports" 2>/dev/null | grep '^COM[0-9]*$'))
            COMPREPLY=($(compgen -W "${names[*]}" -- "$cur"))
            return ;;
        --ports)
            _filedir -d
            return ;;
        --dump)
            COMPREPLY=($(compgen -W "commands all" -- "$cur"))
            return ;;
    esac

    # The words after the options: the command and its own words.
    local i command= position=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --tcp | --serial | --ports | --password | --read-delay | --response-time | \
                --handling-time | --timeout | --dump)
                ((i++)) ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${words[i]}
                else
                    ((position++))
                fi ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--tcp --serial --ports --password --read-delay
                --response-time --handling-time --timeout --log --dump --json --help" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "status watch send write-program read-program verify-program lan
                password reset" -- "$cur"))
        fi
        return
    fi

    case $command in
        watch)
            [[ $prev != --seconds ]] && COMPREPLY=($(compgen -W "--seconds" -- "$cur")) ;;
        write-program | read-program | verify-program)
            if [[ $command == read-program && $position == 0 && $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--force" -- "$cur"))
                return
            fi
            case $position in
                0) COMPREPLY=($(compgen -W "0 1 2 3" -- "$cur")) ;;
                1) _filedir ;;
            esac ;;
        lan)
            case $position in
                0) COMPREPLY=($(compgen -W "get set" -- "$cur")) ;;
                *)
                    compopt -o nospace
                    COMPREPLY=($(compgen -W "ip= port= mac= mask= gw=" -- "$cur")) ;;
            esac ;;
        password)
            [[ $position == 0 ]] && COMPREPLY=($(compgen -W "set" -- "$cur")) ;;
    esac
} &&
    complete -F _xqj_ctl xqj-ctl

# ex: filetype=sh
