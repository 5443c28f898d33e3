#!/usr/bin/env bash
# Types a preset name into the plug-in's window inside Ardour, as an engineer would, and
# checks that the preset file appears; then checks that Ardour's own shortcuts still work over
# the plug-in's window: space with the pointer over the editor starts the transport, after the
# typed edit has ended and after a click on the settings gear. For a person to run (it is not
# part of the tests):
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
# Space with the pointer over the editor must start Ardour's transport; a second space stops it.
space_starts_transport() {
    DISPLAY=$display xdotool mousemove $((x + 500)) $((y + 400))
    sleep 0.5
    echo "X focus on $(DISPLAY=$display xdotool getwindowfocus -f) before space"
    DISPLAY=$display xdotool key space
    sleep 1.5
    local rolling
    rolling=$(transport_speed)
    DISPLAY=$display xdotool key space
    sleep 1.5
    if [ "${rolling%.*}" = 1 ] && [ "$(transport_speed)" = 0.0 ]; then
        echo "PASS: space over the plug-in's window started and stopped the transport $1"
    else
        echo "FAIL: space over the plug-in's window left the transport as it was $1 (speed $rolling)" >&2
        shot "failed-space"
        failures=$((failures + 1))
    fi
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
HOME=$home ardour7-lua "$work/session.lua" > "$work/lua.log" 2>&1
# The OSC surface on, replying to the port that asked.
sed -i 's|<Protocol name="Open Sound Control (OSC)" active="0"/>|<Protocol name="Open Sound Control (OSC)" active="1" address-only="0"/>|' \
    "$work/session/typing.ardour"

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

preset="$home/.config/Tallowmere/Reference/Presets/$name.xml"
if [ -f "$preset" ]; then
    echo "PASS: the preset \"$name\" was saved ($preset)"
else
    echo "FAIL: no preset file \"$name.xml\"; see the screenshots in $work" >&2
    failures=$((failures + 1))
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

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed; see the screenshots in $work" >&2; exit 1; }
