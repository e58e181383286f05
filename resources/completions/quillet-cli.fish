# fish completion for quillet-cli

# The command the words name so far: the first word that is neither an option nor the value
# of one (options may stand before it). Fails when there is none yet.
function __quillet_cli_command
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l skip 0
    set -l words 0
    for token in $tokens
        if test $skip = 1
            set skip 0
            continue
        end
        if test $words = 1
            echo $token
            return 0
        end
        switch $token
            case --
                set words 1
            case --row --rows --jobs --dir --output --service --proxy
                set skip 1
            case '-*'
            case '*'
                echo $token
                return 0
        end
    end
    return 1
end

# Whether an option may follow: it belongs to the command given (or no command is given yet)
# and no "--" has ended the options.
function __quillet_cli_for
    contains -- -- (commandline -opc); and return 1
    set -l command (__quillet_cli_command); or return 0
    contains -- $command $argv
end

complete -c quillet-cli -f

complete -c quillet-cli -n 'not __quillet_cli_command' -a search -d 'List the songs a keyword finds'
complete -c quillet-cli -n 'not __quillet_cli_command' -a resolve -d 'Print a song\'s address, picture and size'
complete -c quillet-cli -n 'not __quillet_cli_command' -a download -d 'Download songs into a folder'
complete -c quillet-cli -n 'not __quillet_cli_command' -a lyrics -d 'Print a song\'s lyrics'

complete -c quillet-cli -n '__quillet_cli_for resolve download lyrics' -l row -x -d 'Row of the search list, from 1'
complete -c quillet-cli -n '__quillet_cli_for download' -l rows -x -d 'Rows such as 1,3-5'
complete -c quillet-cli -n '__quillet_cli_for download' -l all -d 'Every row of the search list'
complete -c quillet-cli -n '__quillet_cli_for download' -l jobs -x -a '(seq 1 16)' -d 'Downloads at a time'
complete -c quillet-cli -n '__quillet_cli_for resolve download' -l high -d 'High quality'
complete -c quillet-cli -n '__quillet_cli_for download' -l dir -x -a '(__fish_complete_directories (commandline -ct))' -d 'Folder to save songs into'
complete -c quillet-cli -n '__quillet_cli_for download' -l output -x -d 'Song file name template'
complete -c quillet-cli -n '__quillet_cli_for download' -l no-tags -d 'Save the songs without tags'
complete -c quillet-cli -n '__quillet_cli_for download' -l no-lyrics -d 'Save and embed no lyrics'
complete -c quillet-cli -n '__quillet_cli_for search resolve download lyrics' -l json -d 'One JSON object a line'
set -l all_commands search resolve download lyrics
complete -c quillet-cli -n "__quillet_cli_for $all_commands" -l service -x -d 'HOST:PORT of the service'
complete -c quillet-cli -n "__quillet_cli_for $all_commands" -l proxy -x -d 'HOST:PORT or http://HOST:PORT of the proxy'
complete -c quillet-cli -n "__quillet_cli_for $all_commands" -s h -l help -d 'Show the usage'
complete -c quillet-cli -n "__quillet_cli_for $all_commands" -l version -d 'Show the version'
