# SPDX-License-Identifier: MIT
# bash completion for vexa and vexa-import. The options come from the
# program's own --help, so they never fall behind it; files are node files,
# tables and JSON trees, or folders.

_vexa_options() {
    "$1" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u
}

_vexa() {
    local cur prev words cword
    _init_completion -s || return
    local program=${words[0]}

    case $prev in
        --screenshot)
            _filedir png
            return ;;
        --movie)
            _filedir mp4
            return ;;
        -o | --output)
            _filedir csv
            return ;;
        --dir)
            _filedir -d
            return ;;
        --size)
            COMPREPLY=($(compgen -W '640x480 1280x720 1920x1080' -- "$cur"))
            return ;;
        --delimiter)
            COMPREPLY=($(compgen -W ', ; tab |' -- "$cur"))
            return ;;
        --linear | --log | --play | -q | --quiet)
            ;;
        --set)
            COMPREPLY=($(compgen -W 'screen_width_mm= screen_height_mm= viewing_distance_mm=
                eye_separation_mm= comfort_limit_deg= stereo_mapping= glyph_raster= node_pages='
                -- "$cur"))
            compopt -o nospace
            return ;;
        --frames | --max-nodes | --id | --parent | --path | --levels | --label | --size | \
            --colour | --color | --shape)
            return ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_vexa_options "$program")" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir '@(csv|CSV|tsv|txt|json)'
}
complete -F _vexa vexa vexa-import
