# Sourced by the scripts that run Windows programs under Wine: one prefix in
# a temp folder for the run, a persistent wineserver, and a cleanup trap that
# stops what the run started and removes the folder.
#
# wine_session_start [display]
#   Sets work (a private temp folder), WINEPREFIX inside it, wine and
#   wineserver, and installs the EXIT trap; with "display" starts a private
#   Xvfb with openbox on it first (sets DISPLAY), so Wine's desktop process
#   finds it; then creates the prefix with Chinese-capable font substitutes.
#   Background programs whose ids the caller adds to the array pids are
#   stopped by the trap.
#   With WINE_ARCH=win32 the prefix is a 32-bit Windows (wine32's loader,
#   for the i686 build); with WINE_WINDOWS_VERSION (win7, win10, ...) Wine
#   tells the programs that version of Windows.
# wine_fail MESSAGE...        prints "NAME: MESSAGE" (NAME=$wine_name) and exits 1
# windows_path PATH           the Z: form of a Linux path
# run_exe PROGRAM ARGS...     runs a Windows program in the prefix
#
# Wine draws Chinese texts as boxes unless a font that has them stands in
# for the faces programs ask for; WINE_CJK_FACES lists the faces mapped to
# WenQuanYi Micro Hei (fonts-wqy-microhei). 宋体 is SimSun's Chinese name,
# which a Chinese Windows has and NSIS's Chinese pages ask for.

: "${wine_name:=wine}"
WINE_CJK_FACES=("MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Microsoft Sans Serif" "Microsoft YaHei UI"
  "Microsoft YaHei" "SimSun" "宋体")

wine_fail() {
  echo "$wine_name: $*" >&2
  exit 1
}

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

run_exe() { "$wine" "$@"; }

wine_cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  "$wineserver" -k 2>/dev/null || true
  for pid in "${display_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}

wine_session_start() {
  if [ "${WINE_ARCH:-win64}" = win32 ]; then
    wine=/usr/lib/wine/wine
    export WINEARCH=win32
  else
    wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  fi
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  [ -x "$wine" ] && [ -x "$wineserver" ] || wine_fail "$wine and wineserver are needed"
  work=$(mktemp -d)
  chmod 700 "$work"
  export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
  pids=()
  display_pids=()
  trap wine_cleanup EXIT
  [ "${1:-}" != display ] || wine_start_display

  if [ -n "${WINE_PREFIX_CACHE:-}" ]; then
    local template=$WINE_PREFIX_CACHE/${WINEARCH:-win64}
    (
      flock 9
      [ -f "$template/system.reg" ] || wine_prefix_make "$template"
    ) 9>"$WINE_PREFIX_CACHE/${WINEARCH:-win64}.lock"
    cp -a "$template" "$WINEPREFIX"
    # Debian's Wine names the prefix's own server folder in this file.
    rm -f "$WINEPREFIX/wineserver"
    # A persistent wineserver avoids a start-up race between programs
    # started one after another.
    "$wineserver" -p
  else
    wine_prefix_make "$WINEPREFIX" persistent
  fi
  if [ -n "${WINE_WINDOWS_VERSION:-}" ]; then
    "$wine" winecfg -v "$WINE_WINDOWS_VERSION" >/dev/null 2>&1 ||
      wine_fail "cannot set the Windows version to $WINE_WINDOWS_VERSION"
    echo "$wine_name: Wine presents itself as $("$wine" reg query \
      'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v ProductName 2>/dev/null |
      tr -d '\r' | sed -n 's/.*REG_SZ *//p') (${WINEARCH:-win64} prefix)"
  fi
}

# wine_prefix_make FOLDER [persistent]: a new prefix in FOLDER with the
# Chinese faces mapped; its wineserver stays for the run with "persistent",
# else it ends with the prefix written out.
wine_prefix_make() {
  local face prefix=$1
  mkdir -p "$prefix"
  (
    export WINEPREFIX=$prefix
    if [ "${2:-}" = persistent ]; then
      # A persistent wineserver avoids a start-up race between programs
      # started one after another.
      "$wineserver" -p
    fi
    "$wine" wineboot -i >/dev/null 2>&1 || true # its status says nothing useful
    # UTF-16 with a byte order mark: REGEDIT4 files are read in the ANSI code
    # page, which cannot carry a Chinese face name.
    {
      printf '\xef\xbb\xbfWindows Registry Editor Version 5.00\r\n\r\n'
      printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
      for face in "${WINE_CJK_FACES[@]}"; do
        printf '"%s"="WenQuanYi Micro Hei"\r\n' "$face"
      done
    } | iconv -f UTF-8 -t UTF-16LE >"$prefix.fonts.reg"
    "$wine" regedit /S "$(windows_path "$prefix.fonts.reg")" >/dev/null 2>&1 ||
      wine_fail "cannot map the fonts to WenQuanYi Micro Hei"
    rm -f "$prefix.fonts.reg"
    [ "${2:-}" = persistent ] || "$wineserver" -w
  )
}

# A display of its own for the run (1280x800), managed by openbox so windows
# get frames as on a desktop. Stopped by the cleanup trap, after wineserver.
# Xvfb picks the number itself (-displayfd): a number free in /tmp may still
# be held by another server through the abstract socket namespace, and two
# runs choosing at once would otherwise share one server.
wine_start_display() {
  local attempt number tries xvfb openbox
  for attempt in 1 2 3; do
    rm -f "$work/displayfd"
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    display_pids+=("$xvfb")
    number=
    read -r -t 30 number <"$work/displayfd" || true
    if [ -n "$number" ] && kill -0 "$xvfb" 2>/dev/null; then
      export DISPLAY=":$number"
      openbox --sm-disable >"$work/openbox.log" 2>&1 &
      openbox=$!
      display_pids+=("$openbox")
      for tries in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$openbox" 2>/dev/null || break
        sleep 0.1
      done
      echo "wine-session: openbox did not start on $DISPLAY (attempt $attempt): $(cat "$work/openbox.log")" >&2
      kill -TERM "$openbox" 2>/dev/null || true
      wait "$openbox" 2>/dev/null || true
    else
      echo "wine-session: Xvfb did not start (attempt $attempt): $(cat "$work/xvfb.log")" >&2
    fi
    kill -TERM "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  done
  wine_fail "no display with a window manager after three attempts: $(cat "$work/xvfb.log" "$work/openbox.log" 2>/dev/null)"
}
