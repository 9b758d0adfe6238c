# Sourced after wine-session.sh by tests that look at windows: what
# window_probe.exe (set probe_exe) reads of them, and screenshots.
#
# probe                      window_probe.exe's lines now, into $work/probe.txt
# window_lines CAPTION [N]   the lines of the first window captioned CAPTION (a
#                            regular expression), waiting up to N tenths of a second
# field_of LINES ID N        a control's field N (4 text, 5 rectangle) by id
# click_control LINES ID     clicks the middle of that control
# shot NAME                  the screen as $SCREENSHOT_DIR/NAME.png when set

probe() { run_exe "$probe_exe" | tr -d '\r' >"$work/probe.txt"; }

window_lines() {
  local caption=$1 tries=${2:-100}
  for _ in $(seq "$tries"); do
    probe
    if awk -F'\t' -v caption="$caption" '$1 == "window" && $2 ~ caption { found = 1 }
        END { exit !found }' "$work/probe.txt"; then
      awk -v caption="$caption" -F'\t' '
        $1 == "window" { inside = ($2 ~ caption && !done); if (inside) done = 1 }
        inside { print }' "$work/probe.txt"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

field_of() { awk -F'\t' -v id="$2" -v n="$3" '$1 == "control" && $3 == id { print $n; exit }' <<<"$1"; }

click_control() {
  local rect x y w h
  rect=$(field_of "$1" "$2" 5)
  [ -n "$rect" ] || return 1
  IFS=',x' read -r x y w h <<<"$rect"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}

shot() {
  [ -n "${SCREENSHOT_DIR:-}" ] || return 0
  mkdir -p "$SCREENSHOT_DIR"
  sleep 0.3 # the last paint
  import -window root "$SCREENSHOT_DIR/$1.png"
}
