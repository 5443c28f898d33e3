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
# The transport's state is read through Ardour's OSC surface, on 127.0.0.1:3819.
# Screenshots of each step are left in the work folder it prints.
#
# Needs Debian's ardour (7), openbox, xdotool, x11-utils, xvfb and imagemagick:
#   apt-get install -y ardour openbox xdotool x11-utils xvfb imagemagick
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bundle=$(realpath "${1:-$root/build/TallowmereReference_artefacts/Release/VST3/Tallowmere Reference.vst3}")
name="typed in ardour"
work=$(mktemp -d /tmp/tallowmere-ardour.XXXXXX)
home="$work/home"
display=":$((90 + RANDOM % 9))"
pids=()

cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT

step() { echo "== $*"; }
shot() { DISPLAY=$display import -window root "$work/$1.png" 2>/dev/null || true; }
# Waits for a window whose name matches; prints its id.
window() {
    for _ in $(seq 1 60); do
        if id=$(DISPLAY=$display xdotool search --onlyvisible --name "$1" 2>/dev/null | sed -n 1p) && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 1
    done
    echo "no window named '$1' appeared" >&2
    shot failed
    return 1
}
click() { DISPLAY=$display xdotool mousemove "$1" "$2" click --repeat "${3:-1}" --delay 80 1; sleep 1.5; }
# Ardour's transport speed (0 stopped, 1 rolling), asked through its OSC surface.
transport_speed() {
    python3 - <<'PY'
import socket, struct
def padded(text): return text + b"\0" * (4 - len(text) % 4)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(5)
s.sendto(padded(b"/transport_speed") + padded(b","), ("127.0.0.1", 3819))
reply, _ = s.recvfrom(512)
address = padded(reply[:reply.index(b"\0")])
tags = padded(reply[len(address):reply.index(b"\0", len(address))])
kind, value = chr(tags[1]), reply[len(address) + len(tags):]
print(struct.unpack(">d", value[:8])[0] if kind == "d" else struct.unpack(">f", value[:4])[0])
PY
}
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# The pointer where space is pressed: over the editor, on an empty part of the settings page
# when that is open.
pointer_over_editor() { DISPLAY=$display xdotool mousemove $((x + 500)) $((y + 400)); sleep 0.5; }
# Space with the pointer over the editor must start Ardour's transport; a second space stops it.
space_starts_transport() {
    pointer_over_editor
    echo "X focus on $(DISPLAY=$display xdotool getwindowfocus -f) before space"
    DISPLAY=$display xdotool key space
    sleep 1.5
    local rolling
    rolling=$(transport_speed) || rolling="unknown: no answer over OSC"
    DISPLAY=$display xdotool key space
    sleep 1.5
    if [ "${rolling%.*}" = 1 ] && [ "$(transport_speed)" = 0.0 ]; then
        echo "PASS: space over the plug-in's window started and stopped the transport $1"
    else
        fail "space over the plug-in's window left the transport as it was $1 (speed $rolling)"
        shot "failed-space-$failures"
    fi
}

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
        echo "X focus on $(DISPLAY=$display xdotool getwindowfocus -f) after click $clicks"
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
mkdir -p "$home/.vst3" "$home/.config/ardour7" "$home/.local/share"
ln -s "$bundle" "$home/.vst3/"
touch "$home/.config/ardour7/.a7"   # Ardour has been run before: no first-run wizard
cat > "$home/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
HOME=$home LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$home/.vst3/$(basename "$bundle")"

step "session with a track that holds the plug-in"
cat > "$work/session.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session ("$work/session", "typing", 48000)
assert (s, "no session")
local tracks = s:new_audio_track (2, 2, nil, 1, "Mix", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
for track in tracks:iter () do
  local p = ARDOUR.LuaAPI.new_plugin (s, "Tallowmere Reference", ARDOUR.PluginType.VST3, "")
  assert (not p:isnil (), "Ardour does not know the plug-in")
  track:add_processor_by_index (p, 0, nil, true)
end
s:save_state ("", false, false, false, false, false)
close_session ()
EOF
HOME=$home ardour7-lua "$work/session.lua" > "$work/lua.log" 2>&1 || {
    echo "FAIL: ardour7-lua made no session: $(grep -m1 '^Error' "$work/lua.log" || tail -n1 "$work/lua.log")" >&2
    exit 1
}
# The OSC surface on, replying to the port that asked.
sed -i 's|<Protocol name="Open Sound Control (OSC)" active="0"/>|<Protocol name="Open Sound Control (OSC)" active="1" address-only="0"/>|' \
    "$work/session/typing.ardour"
grep -q '<Protocol name="Open Sound Control (OSC)" active="1"' "$work/session/typing.ardour" || {
    echo "FAIL: switching Ardour's OSC surface on did not take: $work/session/typing.ardour has no inactive OSC protocol line to change, so the transport could not be read" >&2
    exit 1
}

step "Ardour on $display"
Xvfb "$display" -screen 0 1920x1080x24 > "$work/xvfb.log" 2>&1 & pids+=($!)
sleep 1
DISPLAY=$display openbox > "$work/openbox.log" 2>&1 & pids+=($!)
sleep 1
(cd "$work" && DISPLAY=$display HOME=$home exec ardour -n -a session/typing.ardour > "$work/ardour.log" 2>&1) & pids+=($!)
main=$(window "typing - Ardour")
sleep 5
DISPLAY=$display xdotool windowmove "$main" 0 0   # the clicks below are for the window at the top left
sleep 1
shot 1-session
for _ in $(seq 1 10); do
    transport_speed > /dev/null 2>&1 && break
    sleep 1
done
transport_speed > /dev/null 2>&1 || {
    echo "FAIL: switching Ardour's OSC surface on did not take: nothing answers on 127.0.0.1:3819, so the transport cannot be read (see $work/ardour.log)" >&2
    exit 1
}

step "mixer, then the plug-in's window"
DISPLAY=$display xdotool windowactivate "$main" 2>/dev/null || true
click 1326 92                # the Mix key, top right
shot 2-mixer
click 340 226 2              # the plug-in in the track's processor box
window "Tallowmere Reference" > /dev/null
sleep 3
# The editor's own X window: the framework's view is 1600 x 820 when it opens.
origin=$(DISPLAY=$display xwininfo -root -tree | awk '/ 1600x820\+/ && ! found { print $NF; found = 1 }')
[ -n "$origin" ] || { echo "the plug-in's editor window was not found" >&2; shot failed; exit 1; }
x=$(echo "$origin" | cut -d+ -f2); y=$(echo "$origin" | cut -d+ -f3)
echo "editor at $x,$y"
shot 3-editor

step "Save, a click into the preset name, the name typed, Return"
click $((x + 955)) $((y + 61))
click $((x + 879)) $((y + 378))
echo "X focus on $(DISPLAY=$display xdotool getwindowfocus -f) after the click"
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
