#!/usr/bin/env bash
# Types a preset name into the plug-in's window inside Ardour, as an engineer would, and
# checks that the preset file appears; then checks that Ardour's own shortcuts still work over
# the plug-in's window: space with the pointer over the editor starts the transport, after the
# typed edit has ended and after a click on the settings gear. Two more names are typed and their
# edits ended by clicks, one on an empty part of the Presets page, the other into Ardour's main
# window and then on the settings page: after each, space must start the transport, the field
# must still show the name and no preset may be saved until a click into the field and Return.
# For a person to run (it is not part of the tests):
#
#   tools/ardour-typing.sh [path/to/Tallowmere Reference.vst3]
#
# It runs everything on a display of its own (Xvfb with openbox) and in a home folder of its
# own, so the user's Ardour settings and presets are never touched: a new session with one
# track holding the plug-in (made with ardour7-lua on the "None (Dummy)" backend), the mixer,
# a double click on the plug-in, Save, a click into the preset name, the name typed, Return.
# The transport's state is read through Ardour's OSC surface. Screenshots of each step are left
# in the work folder it prints. What it shares with tools/ardour-session.sh is in
# tools/ardour-common.sh.
#
# Needs Debian's ardour (7), openbox, xdotool, x11-utils, xvfb and imagemagick:
#   apt-get install -y ardour openbox xdotool x11-utils xvfb imagemagick
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bundle=$(realpath "${1:-$root/build/TallowmereReference_artefacts/Release/VST3/Tallowmere Reference.vst3}")
name="typed in ardour"
work=$(mktemp -d /tmp/tallowmere-ardour.XXXXXX)
source "$root/tools/ardour-common.sh"

# A preset name typed and its edit ended otherwise than by Return: space over the editor must reach
# Ardour and leave the field as it was, no preset may be saved, and a click into the field with
# Return must then save what was typed. $1: the name, $2: how the edit ends, $3: screenshot prefix;
# the remaining arguments are the clicks (x,y in the editor or "root:x,y") that end it.
edit_ended_by_clicks() {
    local typed=$1 how=$2 prefix=$3 presets_before
    shift 3
    presets_before=$(ls "$presets")
    click $((x + 879)) $((y + 378))
    DISPLAY=$display xdotool type --delay 80 "$typed"
    sleep 1
    shot "$prefix-typed"
    local clicks=0
    for spot in "$@"; do
        case $spot in
            root:*) spot=${spot#root:}; click "${spot%,*}" "${spot#*,}" ;;
            *) click $((x + ${spot%,*})) $((y + ${spot#*,})) ;;
        esac
        clicks=$((clicks + 1))
        echo "X focus on $(focus) after click $clicks"
        shot "$prefix-click-$clicks"
    done
    pointer_over_editor
    field "$prefix-ended"
    space_starts_transport "after $how"
    field "$prefix-after-space"
    if compare -metric AE "$work/$prefix-ended-field.png" "$work/$prefix-after-space-field.png" null: 2> /dev/null; then
        echo "PASS: the preset name still shows what was typed after space, $how"
    else
        fail "space over the editor changed the preset name field after $how (compare $work/$prefix-ended-field.png and $work/$prefix-after-space-field.png)"
    fi
    if [ "$(ls "$presets")" = "$presets_before" ]; then
        echo "PASS: no preset was saved after $how"
    else
        fail "a preset was saved after $how, not by Return: $(comm -13 <(echo "$presets_before") <(ls "$presets") | tr '\n' ' ')"
    fi
    click $((x + 879)) $((y + 378))
    DISPLAY=$display xdotool key Return
    sleep 2
    shot "$prefix-saved"
    if [ -f "$presets/$typed.xml" ]; then
        echo "PASS: the field still held \"$typed\" after $how: a click into it and Return saved it"
    else
        fail "a click into the field and Return after $how saved no \"$typed.xml\" (the field lost what was typed; saved: $(ls "$presets" | tr '\n' ' '))"
    fi
}
# A screenshot, and its crop to the preset name field (on the Presets page of the settings).
field() {
    shot "$1"
    convert "$work/$1.png" -crop "560x40+$((x + 599))+$((y + 358))" +repage "$work/$1-field.png"
}

[ -d "$bundle" ] || { echo "no bundle at $bundle: build it first" >&2; exit 1; }

step "home folder, plug-in and Ardour settings in $work"
prepare_home

step "session with a track that holds the plug-in"
make_session typing 1

step "Ardour on a display of its own"
start_ardour
shot 1-session

step "mixer, then the plug-in's window"
DISPLAY=$display xdotool windowactivate "$main" 2>/dev/null || true
click 1326 92                # the Mix key, top right
shot 2-mixer
click 340 226 2              # the plug-in in the track's processor box
plugin_window=$(window "Tallowmere Reference")
sleep 3
origin=$(editor_origin "$plugin_window")
[ -n "$origin" ] || { echo "the plug-in's editor window was not found" >&2; shot failed; exit 1; }
read -r x y <<< "$origin"
echo "editor at $x,$y"
shot 3-editor

step "Save, a click into the preset name, the name typed, Return"
click $((x + 955)) $((y + 61))
click $((x + 879)) $((y + 378))
echo "X focus on $(focus) after the click"
DISPLAY=$display xdotool type --delay 80 "$name"
sleep 1
shot 4-typed
DISPLAY=$display xdotool key Return
sleep 2
shot 5-saved

presets="$home/.config/Tallowmere/Reference/Presets"
if [ -f "$presets/$name.xml" ]; then
    echo "PASS: the preset \"$name\" was saved ($presets/$name.xml)"
else
    fail "no preset file \"$name.xml\"; see the screenshots in $work"
fi

step "space over the editor after the edit ended"
space_starts_transport "after the typed edit ended"

# The Save key opened the settings; the first click on the gear closes them, the second opens them.
step "clicks on the settings gear, each followed by space over the editor"
click $((x + 1535)) $((y + 60))
shot 6-gear-closed
space_starts_transport "after a click on the gear closed the settings"
click $((x + 1535)) $((y + 60))
shot 7-gear-opened
space_starts_transport "after a click on the gear opened the settings"

step "a preset name edit ended by a click on an empty part of the Presets page"
click $((x + 312)) $((y + 277))   # Presets, in the settings' menu column
edit_ended_by_clicks "ended by a page click" "a click on an empty part of the Presets page" 8-page 880,650

# The plug-in's window covers Ardour's main window; moved down and right, the main window shows
# an empty part of its mixer strips pane below the plug-in's window.
step "a preset name edit ended by a click into Ardour's main window, then a click on the settings page"
DISPLAY=$display xdotool windowmove "$main" 600 500
sleep 1
edit_ended_by_clicks "ended by a host click" "a click into Ardour's main window and one on the settings page" 9-host \
    root:1300,1040 880,650

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed; see the screenshots in $work" >&2; exit 1; }
