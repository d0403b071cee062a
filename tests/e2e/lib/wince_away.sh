# loader_wince running tests/apps/resume_picture while a scripted user sends it away and
# brings it back. Needs common.sh and wince.sh.

# The ways a user sends the program away and brings it back, as scenario steps.
away_steps() {
  case $1 in
    desktop) printf '100 desktop\n1000 activate n7qMainWndClass\n' ;;
    talk) printf '100 key 0x72\n1000 activate n7qMainWndClass\n' ;;
    power) printf '100 power off\n1000 power on\n' ;;
    *) echo "away_steps: no way $1" >&2; return 1 ;;
  esac
}

# away_run <folder> <way> <[N7Q] lines> <[Resume] lines> [env assignments...]: installs the
# program with resume_picture, the media it plays and a device profile giving them ten
# minutes each; once the image is ready the user goes away by <way> and comes back; six
# frames later the screen is saved to <folder>/back.png and the window closed. Sets $out and
# $status (124 when the run had to be stopped after 60 s).
away_run() {
  local d=$1 way=$2 main=$3 resume=$4
  shift 4
  wince_install "$d"
  cp "$N7Q_BINARY_DIR/demo/apps/resume_picture.n7q" "$d/"
  printf 'ID3\0\0\0\0\0\0\0' >"$d/tune.mp3"
  python3 - "$d/clip.mp4" <<'PY' || exit 1
import struct, sys
box = lambda kind, body: struct.pack(">I", 8 + len(body)) + kind + body
# An MP4 movie with one MPEG-4 video track of 176x144.
tkhd = bytearray(84)
tkhd[76:84] = struct.pack(">II", 176 << 16, 144 << 16)
stsd = box(b"stsd", struct.pack(">II", 0, 1) + struct.pack(">I", 16) + b"mp4v" + bytes(8))
track = box(b"trak", box(b"tkhd", bytes(tkhd)) + box(b"mdia", box(b"minf", box(b"stbl", stsd))))
open(sys.argv[1], "wb").write(box(b"ftyp", b"isom\0\0\0\0isommp41") + box(b"mdat", b"\x55" * 64) + box(b"moov", track))
PY
  printf 'media.audio_ms = 600000\nmedia.video_ms = 600000\n' >"$d/media.profile"
  printf '[N7Q]\nGameExecutable = resume_picture.n7q\n%s[Resume]\n%s' "$main" "$resume" >"$d/n7q.wqt"
  {
    printf '0 wait n7qMainWndClass\n0 file \\ready.txt\n'
    away_steps "$way" || return 1
    printf '0 file \\back.txt\n0 shot %s\n0 close n7qMainWndClass\n' "$d/back.png"
  } >"$d/scenario.txt"
  LOADER="$d/loader_wince" LOADER_TIMEOUT=60 run_loader "$d" WINCE_DEVICE="$d/media.profile" \
    WINCE_SCENARIO="$d/scenario.txt" "$@"
}

# expect_came_back <name>: the run ended by the user's close, after frames back from the
# background (not stopped as hung, not crashed).
expect_came_back() {
  case $status in
    124 | 137) echo "FAIL [$1]: the program hung after coming back (stopped at the time-out)" ;;
    139) echo "FAIL [$1]: the program died of SIGSEGV (status 139)" ;;
  esac
  expect_status 0 "$1"
  expect_output "resume_picture: frames back 6" "$1"
  expect_output "resume_picture: came back 1" "$1"
  expect_output "resume_picture: closed 1" "$1"
}

# expect_pattern <shot> <width> <height> <name>: the shot shows resume_picture's pattern
# upright at that size. On a difference both pictures are kept in $away_kept, named after
# the run's folder.
away_kept="$N7Q_BINARY_DIR/tests/wince-away/$(basename "$0" .sh)"
must_be_inside "$away_kept" "$N7Q_BINARY_DIR"
rm -rf "$away_kept"
expect_pattern() {
  local result kept="$away_kept/$(basename "$(dirname "$1")")"
  checks=$((checks + 1))
  if [ ! -f "$1" ]; then
    echo "FAIL [$4]: no screen shot after coming back"
    failures=$((failures + 1))
  elif ! result=$(python3 "$N7Q_SOURCE_DIR/tests/e2e/lib/wince_screen_check.py" pattern "$1" "$2" "$3" "$kept" 2>&1); then
    echo "FAIL [$4]: the screen after coming back: $result"
    failures=$((failures + 1))
  fi
}
