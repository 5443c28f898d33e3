#!/usr/bin/env bash
# A whole mixing session with the plug-in in one Ardour instance, driven as an engineer would
# with the mouse and keyboard, checking after every step that Ardour is still running (its
# process exists and its log has no X error), that space over the plug-in's window starts and
# stops the transport, and that a preset name typed into the settings saves that preset and
# nothing else. For a person to run (it is not part of the tests):
#
#   tools/ardour-session.sh [path/to/Tallowmere Reference.vst3]
#
# The steps, on a session with two tracks holding the plug-in:
#   - the first track's editor opened from the mixer, a 20 s sine loaded with the Load key
#     through the file chooser;
#   - ten rounds of: a preset name typed and its edit ended in one of eight ways (Return,
#     Escape, clicks on the editor outside the settings, on an empty part of the page, on the
#     menu column, on the page's heading, on the settings' title, in Ardour's mixer); then the
#     offset or section dialog opened, a value typed, the dialog ended by Return, Escape, Save or
#     Cancel, or left open, and the plug-in's window closed at once with the frame's close
#     button and reopened by a double click on the plug-in in the mixer strip;
#   - the References page's monitor box set to Left and the slope box to 12 dB/oct by clicks on
#     their lists, read back from Ardour's parameters over OSC; saved as a preset, set back, and
#     the preset loaded from the header's preset list;
#   - the second track's editor opened beside the first, its offset dialog left open while the
#     first editor takes clicks and typing.
# What the dialogs applied is read from the plug-in's state in the session file, saved over OSC.
# Ardour exiting ends the run, since nothing after it could be checked. Each failed check prints
# one "FAIL: ..." line, with the X focus where it helps; it exits non-zero if any failed.
#
# It runs on a display of its own (Xvfb with openbox) and in a home folder of its own, so the
# user's Ardour settings and presets are never touched. Screenshots of failures and of a few
# steps are left in the work folder it prints; Ardour's output is in ardour.log there.
#
# Needs Debian's ardour (7), openbox, xdotool, x11-utils, xvfb, imagemagick and sox:
#   apt-get install -y ardour openbox xdotool x11-utils xvfb imagemagick sox
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bundle=$(realpath "${1:-$root/build/TallowmereReference_artefacts/Release/VST3/Tallowmere Reference.vst3}")
work=$(mktemp -d /tmp/tallowmere-session.XXXXXX)
# Room for Ardour's main window at the top left, the first editor below it and the second
# editor to its right, none covering another.
screen=3000x1700
source "$root/tools/ardour-common.sh"
presets="$home/.config/Tallowmere/Reference/Presets"
click_pause=1
started=$SECONDS

# Spots in the editor, from its top-left corner, at the size it opens with (1600 x 820); those
# on the References page are with the page scrolled to its end.
declare -A spot=(
    [save]="955,61" [load]="1066,721" [preset-list]="755,61"
    [references]="312,177" [presets]="312,277"
    [name]="879,378" [editor]="130,400" [page]="880,650" [menu]="340,600" [heading]="664,145" [title]="300,63"
    [monitor]="539,284" [slope]="534,440" [intro]="666,542" [edit]="509,598" [offset]="642,652"
)
# The mixer strips' plug-in entries and an empty part of the mixer, on the screen.
strip_plugin=("340,226" "442,226")
mixer_empty=857,400
# Where each editor's window is put: the first below Ardour's main window, the second beside it.
window_place=("0 800" "1380 0")
# Spots in the dialogs, from their top-left corner: the first field, Save and Cancel.
declare -A dialog_spot=(
    ["Reference offset"]="175,137 123,185 219,185"
    ["Reference section"]="175,137 123,280 219,280"
)

finish() {
    echo "run took $((SECONDS - started)) s; screenshots and ardour.log in $work"
    if [ "$failures" -eq 0 ]; then
        echo "all checks held"
        exit 0
    fi
    echo "$failures check(s) failed" >&2
    exit 1
}

# A click on a named spot of the current editor (origin x, y).
tap() {
    local at=${spot[$1]}
    click $((x + ${at%,*})) $((y + ${at#*,}))
}
# An item of an open list: the pointer rests on it first, as a hand's does, since the list
# takes the item under the pointer from the motion before the press.
pick() {
    DISPLAY=$display xdotool mousemove "$1" "$2"
    sleep 0.4
    click "$1" "$2"
}
key() { DISPLAY=$display xdotool key "$@"; }
typed() { DISPLAY=$display xdotool type --delay 80 "$1"; }
visible() { DISPLAY=$display xdotool search --onlyvisible --name "$1" 2>/dev/null | sed -n 1p; }
presets_saved() { ls -A "$presets" 2>/dev/null || true; }

# Ardour must still run, with no X error in its log; once it has exited nothing else can be checked.
x_error_told=
ardour_alive() {
    local error
    error=$(grep -m1 -A2 "X Window System error" "$work/ardour.log" | tr -s ' \n' ' ' || true)
    if ! kill -0 "$ardour_pid" 2>/dev/null; then
        fail "Ardour exited $1: ${error:-no X error in its log, whose last line is \"$(tail -n1 "$work/ardour.log")\"}"
        shot ardour-exited
        finish
    elif [ -n "$error" ] && [ -z "$x_error_told" ]; then
        fail "Ardour's log has an X error $1 although Ardour runs: $error"
        x_error_told=1
    else
        pass "Ardour runs $1"
    fi
}

# A new preset name each time, of letters and digits that are none of Ardour's mixer and global
# shortcuts, so that keys going astray do not set off more than the check that sees them.
names=0
new_name() {
    names=$((names + 1))
    name="$1-$(echo "$names" | tr 078 zxy)"
}

# The preset name field on the Presets page: the Save key opens the settings there (a click on
# their heading when they are open).
presets_page() {
    tap save
    tap presets
}
references_page() {
    presets_page
    tap references
    DISPLAY=$display xdotool mousemove $((x + 700)) $((y + 500)) click --repeat 10 --delay 40 5
    sleep 1
}

# A preset name typed into the field and Return must save that preset and nothing else.
typed_preset_saves() {
    local before saved focused
    new_name "${2:-check}"
    presets_page
    before=$(presets_saved)
    tap name
    focused=$(focus)
    typed "$name"
    key Return
    sleep 2
    saved=$(comm -13 <(echo "$before") <(presets_saved) | tr '\n' ' ')
    saved=${saved% }
    if [ "$saved" = "$name.xml" ]; then
        pass "a typed preset name saved \"$name\" and nothing else $1"
    else
        fail "\"$name\" typed into the preset name and Return $1 saved ${saved:-no preset} (X focus on $focused after the click into the field)"
        shot "failed-preset-$failures"
    fi
}

# The checks made after every step.
healthy() {
    ardour_alive "$1"
    space_starts_transport "$1"
    typed_preset_saves "$1" "${2:-}"
}

# Whether a click on the box at spot $1 opens its list: a column of the editor $2 px right of
# the spot, clear of the box itself, changes where the list appears (above the status line,
# which may change meanwhile; a list's background is only a shade off the page's). Sets
# list_top, the list's top.
list_opens() {
    shot list-closed
    tap "$1"
    list_seen "$1" "$2"
}
# Whether the list of the box at spot $1 shows now, seen along that column; sets list_top.
list_seen() {
    local at=${spot[$1]} changed bounds
    shot list-open
    read -r changed bounds < <(convert "$work/list-closed.png" "$work/list-open.png" \
        -crop "1x700+$((x + ${at%,*} + $2))+$y" +repage -compose difference -composite \
        -colorspace gray -threshold 0 -format "%[fx:round(mean*h)] %@" info: 2> /dev/null)
    list_top=$((y + ${bounds##*+}))
    [ "$changed" -gt 40 ]
}
# The failure of a list that did not open, with the screenshot taken after the click.
list_shut() {
    local picture="$work/failed-list-$((failures + 1)).png"
    cp "$work/list-open.png" "$picture"
    fail "a click on the $1 did not open its list (X focus on $(focus); see $picture)"
}
# A parameter of the plug-in on track $1 as Ardour has it (normalised 0 to 1), over OSC.
parameter() {
    osc /strip/plugin/descriptor "$1" 1 | awk -F'\t' -v name="$2" '$5 == name { print $NF; exit }'
}
# The item of a box's list clicked, then Ardour's parameter read back. $1: the box, $2: its
# item's index, $3: the item's name, $4: the parameter, $5: its value for that item.
choose() {
    local at=${spot[$1]} value
    list_opens "$1" 140 || { list_shut "$1 box"; return 0; }
    # Items are 42 px apart, the first one's middle 26 px below the list's top.
    pick $((x + ${at%,*} + 90)) $((list_top + 26 + 42 * $2))
    value=$(parameter "$track" "$4")
    if [ "$value" = "$5" ]; then
        pass "$3 chosen in the $1 box's list: Ardour's \"$4\" reads $value"
    else
        fail "$3 chosen in the $1 box's list, whose top was seen $((list_top - y)) px below the editor's top, but Ardour's \"$4\" reads ${value:-nothing} instead of $5"
        shot "failed-choose-$failures"
    fi
}

# The plug-in's state as the session file has it, after Ardour saved the session.
plugin_state() {
    osc /save_state > /dev/null
    sleep 1
    python3 - "$session_file" "$1" <<'PY'
import base64, sys, xml.etree.ElementTree as ET
processors = [p for p in ET.parse(sys.argv[1]).iter("Processor")
              if p.get("type") == "vst3" and p.get("name") == "Tallowmere Reference"]
chunk = base64.b64decode(processors[int(sys.argv[2]) - 1].find("vst3/chunk").text)
print(chunk[chunk.index(b"<?xml"):].split(b"\0")[0].decode(errors="replace"))
PY
}
# What each dialog changes in the first slot: the offset, or the first section's name.
dialog_value() {
    case $1 in
        "Reference offset") plugin_state "$track" | grep -o ' offset="[^"]*"' | sed -n '1s/.*"\(.*\)"/\1/p' ;;
        *) plugin_state "$track" | grep -o '<Section name="[^"]*"' | sed -n '1s/.*"\(.*\)"/\1/p' ;;
    esac
}

# The editor's window: found (or waited for) by its track's name, put in its place; sets win,
# x and y.
editor_window() {
    local origin left top
    win=$(window "Mix $track: Tallowmere") || {
        ardour_alive "while the plug-in's window of track $track was awaited"
        fail "the plug-in's window of track $track did not appear $1"
        finish
    }
    read -r left top <<< "${window_place[track - 1]}"
    DISPLAY=$display xdotool windowmove "$win" "$left" "$top"
    sleep 2
    origin=$(editor_origin "$win")
    [ -n "$origin" ] || { fail "no editor of 1600 x 820 in the plug-in's window of track $track $1"; shot failed-editor; finish; }
    read -r x y <<< "$origin"
}
open_editor() {
    local at=${strip_plugin[track - 1]}
    click "${at%,*}" "${at#*,}" 2
    editor_window "$1"
}
# The frame's close button, at the right of the window manager's title bar.
close_editor() {
    local left top width
    read -r left top width < <(DISPLAY=$display xwininfo -id "$win" |
        awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $2 } END { print x, y, w }')
    click $((left + width - 10)) $((top - 10))
}

# The preset $1 chosen in the header's list of the current editor, whose settings are closed:
# Ardour's parameters must then read what they read when it was saved.
preset_from_header_list() {
    local monitor slope
    if [ ! -f "$presets/$1.xml" ]; then
        fail "the preset \"$1\" was never saved, so loading it from the header's list of track $track's editor cannot be checked"
        return 0
    fi
    if [ "$(parameter "$track" Listen) $(parameter "$track" "Filter slope")" = "$saved_monitor $saved_slope" ]; then
        fail "track $track's Listen and Filter slope already read what the preset \"$1\" saved ($saved_monitor, $saved_slope), so loading it cannot be checked"
        return 0
    fi
    list_opens preset-list 175 || { list_shut "header's preset list"; return 0; }
    # The list opens scrolled to the preset shown; the wheel takes it to its top, where its
    # heading comes first and the presets follow in alphabetical order, this one first.
    DISPLAY=$display xdotool mousemove $((x + 755)) $((list_top + 100)) click --repeat 25 --delay 30 4
    sleep 1
    list_seen preset-list 175 || { list_shut "header's preset list (it closed when scrolled)"; return 0; }
    cp "$work/list-open.png" "$work/preset-list-$track.png"
    pick $((x + 755)) $((list_top + 70))
    monitor=$(parameter "$track" Listen)
    slope=$(parameter "$track" "Filter slope")
    if [ "$monitor $slope" = "$saved_monitor $saved_slope" ]; then
        pass "the preset \"$1\" loaded from the header's list of track $track's editor: Listen $monitor, Filter slope $slope"
    else
        fail "the preset \"$1\" chosen in the header's list of track $track's editor left Listen at $monitor and Filter slope at $slope ($saved_monitor and $saved_slope saved)"
        shot "failed-preset-load-$failures"
    fi
}

# A preset name typed and its edit ended by $1; only Return may save it.
edit_ended() {
    local before saved expected="" focused
    presets_page
    before=$(presets_saved)
    new_name kept
    tap name
    focused=$(focus)
    typed "$name"
    case $1 in
        Return | Escape) key "$1" ;;
        mixer) click "${mixer_empty%,*}" "${mixer_empty#*,}" ;;
        *) tap "$1" ;;
    esac
    sleep 1
    [ "$1" = Return ] && expected="$name.xml"
    saved=$(comm -13 <(echo "$before") <(presets_saved) | tr '\n' ' ')
    saved=${saved% }
    if [ "$saved" = "$expected" ]; then
        pass "a preset name edit ended by $2 saved ${expected:-no preset}"
    else
        fail "a preset name edit ended by $2 saved ${saved:-no preset} instead of ${expected:-none} (X focus on $focused after the click into the field, on $(focus) now)"
        shot "failed-ending-$failures"
    fi
}

# A dialog opened, $3 typed into its first field, ended by $2 and the plug-in's window closed
# at once; the dialog must be gone with its answer applied (Return, Save) or not (the others).
dialog_then_close() {
    local dialog=$1 ending=$2 value=$3 before after id spots open_at_close
    before=$(dialog_value "$dialog")
    references_page
    case $dialog in
        "Reference offset") tap offset ;;
        *) tap intro; tap edit ;;
    esac
    id=$(window "$dialog" 10) || { fail "the $dialog dialog did not open (X focus on $(focus))"; return 0; }
    eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$id")"
    read -r -a spots <<< "${dialog_spot[$dialog]}"
    click $((X + ${spots[0]%,*})) $((Y + ${spots[0]#*,}))
    key ctrl+a
    typed "$value"
    echo "X focus on $(focus) after typing into the $dialog dialog"
    DISPLAY=$display import -window "$id" "$work/typed-${dialog#Reference }-$value.png" 2>/dev/null || true
    case $ending in
        Return | Escape) key "$ending" ;;
        Save) click_pause=0.2 click $((X + ${spots[1]%,*})) $((Y + ${spots[1]#*,})) ;;
        Cancel) click_pause=0.2 click $((X + ${spots[2]%,*})) $((Y + ${spots[2]#*,})) ;;
    esac
    # The window is closed within half a second of the ending, as soon as the dialog is gone.
    for _ in 1 2 3 4; do
        [ "$ending" != "nothing, left open" ] && [ -z "$(visible "$dialog")" ] && break
        sleep 0.1
    done
    open_at_close="no longer"
    [ -z "$(visible "$dialog")" ] || open_at_close=still
    close_editor
    ardour_alive "after the $dialog dialog ended by $ending and the plug-in's window closed within half a second"
    if [ -n "$(visible "$dialog")" ]; then
        fail "the $dialog dialog is still open after it was ended by $ending and the plug-in's window closed (X focus on $(focus))"
        shot "failed-dialog-$failures"
        click $((X + ${spots[2]%,*})) $((Y + ${spots[2]#*,}))
    else
        pass "the $dialog dialog is gone after it was ended by $ending and the plug-in's window closed"
    fi
    after=$(dialog_value "$dialog")
    case $ending in
        Return | Save)
            if [ "$after" = "$value" ]; then
                pass "$ending in the $dialog dialog applied \"$value\""
            else
                fail "$ending in the $dialog dialog did not apply \"$value\" (it holds \"$after\"; the dialog was $open_at_close open when the window was closed up to 0.4 s later)"
            fi ;;
        *)
            if [ "$after" = "$before" ]; then
                pass "the $dialog dialog ended by $ending left \"$before\" as it was"
            else
                fail "the $dialog dialog ended by $ending changed \"$before\" to \"$after\""
            fi ;;
    esac
}

[ -d "$bundle" ] || { echo "no bundle at $bundle: build it first" >&2; exit 1; }

step "home folder, plug-in, reference and Ardour settings in $work"
prepare_home
sox -n -r 48000 -b 24 -c 2 "$work/ref.wav" synth 20 sine 1000 gain -12 trim 0 20
make_session session 2

step "Ardour on a display of its own"
start_ardour
DISPLAY=$display xdotool windowactivate "$main" 2>/dev/null || true
click 1326 92   # the Mix key, top right
shot 1-mixer

step "the first track's editor, from a double click on the plug-in in its mixer strip"
track=1
open_editor "from the mixer"
shot 2-editor
healthy "after the editor opened"

step "a reference loaded with the Load key through the file chooser"
tap editor   # closes the settings, which cover the Load key
tap load
if chooser=$(window "Choose reference" 10); then
    eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$chooser")"
    shot 3-chooser
    click $((X + 310)) $((Y + HEIGHT - 63))   # its file box
    typed ref.wav
    click $((X + WIDTH - 58)) $((Y + HEIGHT - 24))   # Open
    echo "X focus on $(focus) after the file chooser closed"
    path=$(plugin_state 1 | grep -o ' path="[^"]*"' | sed -n '1s/.*"\(.*\)"/\1/p')
    if [ "$path" = "$work/ref.wav" ]; then
        pass "the file chooser loaded $path into the first slot"
    else
        fail "the file chooser left the first slot with \"$path\", not $work/ref.wav"
        shot "failed-load-$failures"
    fi
else
    fail "the Load key opened no file chooser named \"Choose reference\" (X focus on $(focus))"
fi
healthy "after the file chooser"

settings_endings=(Return Escape editor page menu heading title mixer)
declare -A ending_told=(
    [Return]=Return [Escape]=Escape [editor]="a click on the editor outside the settings"
    [page]="a click on an empty part of the page" [menu]="a click on the menu column"
    [heading]="a click on the page's heading" [title]="a click on the settings' title"
    [mixer]="a click in Ardour's mixer"
)
dialogs=("Reference offset" "Reference section")
dialog_endings=(Return Escape Save Cancel)
for round in $(seq 0 9); do
    ending=${settings_endings[round % 8]}
    step "round $((round + 1)) of 10: a preset name edit ended by ${ending_told[$ending]}"
    edit_ended "$ending" "${ending_told[$ending]}"
    healthy "after a preset name edit ended by ${ending_told[$ending]}"

    dialog=${dialogs[round % 2]}
    case $dialog in
        "Reference offset") value="$((round + 1)).25" ;;
        *) value="chop-$((round + 1))" ;;
    esac
    if [ "$round" -lt 8 ]; then
        ending=${dialog_endings[round / 2]}
    else
        ending="nothing, left open"
    fi
    step "round $((round + 1)) of 10: the $dialog dialog ended by $ending, the window closed and reopened"
    dialog_then_close "$dialog" "$ending" "$value"
    sleep 1
    open_editor "after round $((round + 1))"
    healthy "after the window was closed and reopened (round $((round + 1)))"
done
shot 4-rounds

step "the References page's monitor box set to Left and the slope box to 12 dB/oct by clicks"
references_page
choose monitor 3 Left Listen 0.75
healthy "after the monitor box was set"
references_page
choose slope 0 "12 dB/oct" "Filter slope" 0.0
healthy "after the slope box was set, saving the preset" box-set
box_set=$name
saved_monitor=$(parameter 1 Listen)
saved_slope=$(parameter 1 "Filter slope")
references_page
choose monitor 0 Stereo Listen 0.0
references_page
choose slope 1 "48 dB/oct" "Filter slope" 1.0
healthy "after both boxes were set back"

step "the preset \"$box_set\" loaded from the header's preset list"
tap editor   # closes the settings
preset_from_header_list "$box_set"
healthy "after the preset was loaded"

step "the second track's editor beside the first, with its offset dialog open"
first=("$win" "$x" "$y")
track=2
open_editor "from the mixer, beside the first"
preset_from_header_list "$box_set"
healthy "after the second editor opened"
references_page
tap offset
if offset_dialog=$(window "Reference offset" 10); then
    pass "the second editor's offset dialog is open"
    track=1
    win=${first[0]} x=${first[1]} y=${first[2]}
    tap page
    healthy "after a click on the first editor while the second editor's offset dialog is open"
    if [ -n "$(visible "Reference offset")" ]; then
        eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$offset_dialog" 2> /dev/null)"
        read -r -a spots <<< "${dialog_spot["Reference offset"]}"
        click $((X + ${spots[2]%,*})) $((Y + ${spots[2]#*,}))
        [ -z "$(visible "Reference offset")" ] || fail "Cancel did not close the second editor's offset dialog"
    else
        fail "the second editor's offset dialog closed by itself while the first editor was clicked and typed into (offset of track 2 now \"$(track=2 dialog_value "Reference offset")\")"
    fi
else
    fail "the second editor's Offset key opened no dialog (X focus on $(focus))"
fi
healthy "after the second editor's offset dialog was cancelled"
shot 5-two-editors

finish
