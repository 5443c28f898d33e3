# shellcheck shell=bash
# Sourced by the Ardour scripts beside it: a home folder and an X display of their own, a
# session made with ardour7-lua, Ardour started on it, clicks and screenshots, and Ardour's OSC
# surface. The sourcing script sets bundle (the plug-in) and work (a new empty folder) first.
# Needs Debian's ardour (7), openbox, xdotool, x11-utils, xvfb and imagemagick.
home="$work/home"
display=
pids=()
failures=0

cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT

step() { echo "== $*"; }
pass() { echo "PASS: $*"; }
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
shot() { DISPLAY=$display import -window root "$work/$1.png" 2>/dev/null || true; }
# Waits for a window whose name matches; prints its id.
window() {
    local id
    for _ in $(seq 1 "${2:-60}"); do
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
click() { DISPLAY=$display xdotool mousemove "$1" "$2" click --repeat "${3:-1}" --delay 80 1; sleep "${click_pause:-1.5}"; }
# The window that holds the X focus, with the name of the nearest named window it is in.
focus() {
    local id window name="" info
    id=$(DISPLAY=$display xdotool getwindowfocus -f 2>/dev/null) || { echo none; return 0; }
    window=$id
    while [ -z "$name" ] && info=$(DISPLAY=$display xwininfo -children -id "$window" 2>/dev/null); do
        name=$(echo "$info" | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p')
        window=$(echo "$info" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\) [("].*/\1/p')
        echo "$info" | grep -q "Parent window id: .*(the root window)" && break
    done
    printf '0x%x%s\n' "$id" "${name:+ in \"$name\"}"
}

# Sends one OSC message to Ardour (integer arguments) and prints each reply that comes within
# a second: its address, then its arguments, tab-separated.
osc() {
    python3 - "$osc_port" "$@" <<'PY'
import socket, struct, sys
def padded(text): return text + b"\0" * (4 - len(text) % 4)
port, address, arguments = int(sys.argv[1]), sys.argv[2], [int(a) for a in sys.argv[3:]]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.sendto(padded(address.encode()) + padded(b"," + b"i" * len(arguments))
         + b"".join(struct.pack(">i", a) for a in arguments), ("127.0.0.1", port))
s.settimeout(1)
sizes = {"i": 4, "f": 4, "d": 8, "h": 8}
formats = {"i": ">i", "f": ">f", "d": ">d", "h": ">q"}
try:
    while True:
        reply, _ = s.recvfrom(65536)
        end = reply.index(b"\0")
        fields, at = [reply[:end].decode()], len(padded(reply[:end]))
        end = reply.index(b"\0", at)
        tags, at = reply[at + 1:end].decode(), at + len(padded(reply[at:end]))
        for tag in tags:
            if tag == "s":
                end = reply.index(b"\0", at)
                fields.append(reply[at:end].decode(errors="replace"))
                at += len(padded(reply[at:end]))
            elif tag in sizes:
                fields.append(repr(struct.unpack(formats[tag], reply[at:at + sizes[tag]])[0]))
                at += sizes[tag]
            else:
                fields.append(tag)
        print("\t".join(fields))
except socket.timeout:
    pass
PY
}
# Ardour's transport speed (0 stopped, 1 rolling).
transport_speed() {
    local speed
    speed=$(osc /transport_speed | awk -F'\t' '$1 == "/transport_speed" { print $2; exit }')
    [ -n "$speed" ] && echo "$speed"
}

# The pointer where space is pressed: over the editor whose origin is x,y, on a part of it that
# is empty whether or not the settings are open.
pointer_over_editor() { DISPLAY=$display xdotool mousemove $((x + 500)) $((y + 400)); sleep 0.5; }
# Space with the pointer over the editor must start Ardour's transport; a second space stops it.
space_starts_transport() {
    local rolling
    pointer_over_editor
    echo "X focus on $(focus) before space"
    DISPLAY=$display xdotool key space
    sleep 1.5
    rolling=$(transport_speed) || rolling="unknown: no answer over OSC"
    DISPLAY=$display xdotool key space
    sleep 1.5
    if [ "${rolling%.*}" = 1 ] && [ "$(transport_speed)" = 0.0 ]; then
        pass "space over the plug-in's window started and stopped the transport $1"
    else
        fail "space over the plug-in's window left the transport as it was $1 (speed $rolling, X focus on $(focus))"
        shot "failed-space-$failures"
    fi
}

# The home folder with Ardour's settings (the dummy backend, no first-run wizard) and the
# plug-in, scanned.
prepare_home() {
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
}

# $work/session/$1.ardour with $2 stereo tracks named Mix, each holding the plug-in, and the
# OSC surface on, replying to the port that asked.
make_session() {
    cat > "$work/session.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session ("$work/session", "$1", 48000)
assert (s, "no session")
local tracks = s:new_audio_track (2, 2, nil, $2, "Mix", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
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
    session_file="$work/session/$1.ardour"
    sed -i 's|<Protocol name="Open Sound Control (OSC)" active="0"/>|<Protocol name="Open Sound Control (OSC)" active="1" address-only="0"/>|' \
        "$session_file"
    grep -q '<Protocol name="Open Sound Control (OSC)" active="1"' "$session_file" || {
        echo "FAIL: switching Ardour's OSC surface on did not take: $session_file has no inactive OSC protocol line to change, so the transport could not be read" >&2
        exit 1
    }
}

# Xvfb on a free display, openbox, and Ardour on the session, its main window at the top left;
# sets display, main (the main window), ardour_pid and osc_port.
start_ardour() {
    local number
    exec {fd}> "$work/display"
    Xvfb -displayfd "$fd" -screen 0 "${screen:-1920x1080}x24" > "$work/xvfb.log" 2>&1 & pids+=($!)
    exec {fd}>&-
    for _ in $(seq 1 20); do
        number=$(cat "$work/display")
        [ -n "$number" ] && break
        sleep 0.5
    done
    [ -n "$number" ] || { echo "FAIL: Xvfb did not start (see $work/xvfb.log)" >&2; exit 1; }
    display=":$number"
    DISPLAY=$display openbox > "$work/openbox.log" 2>&1 & pids+=($!)
    sleep 1
    (cd "$work" && DISPLAY=$display HOME=$home exec ardour -n -a "$session_file" > "$work/ardour.log" 2>&1) & pids+=($!)
    ardour_pid=$!
    main=$(window "$(basename "$session_file" .ardour) - Ardour")
    sleep 5
    DISPLAY=$display xdotool windowmove "$main" 0 0   # the scripts' clicks on it are for the top left
    sleep 1
    # Ardour listens on 3819 unless another program has that port.
    for _ in $(seq 1 10); do
        osc_port=$(ss -Hulpn | sed -n "s/^[^:]*:\([0-9]*\) .*pid=$ardour_pid,.*/\1/p" | sed -n 1p)
        [ -n "$osc_port" ] && transport_speed > /dev/null && return 0
        sleep 1
    done
    echo "FAIL: switching Ardour's OSC surface on did not take: nothing answers on its UDP port (${osc_port:-none open}), so the transport cannot be read (see $work/ardour.log)" >&2
    exit 1
}

# The absolute origin "x y" of the editor's own X window (1600 x 820 when it opens) inside the
# top-level window $1.
editor_origin() {
    [ -n "$1" ] || return 0
    DISPLAY=$display xwininfo -tree -id "$1" | awk '/ 1600x820\+/ && ! found { split($NF, p, "+"); print p[2], p[3]; found = 1 }'
}
