#!/usr/bin/env bash
# loader_wince with a media player while the user sends the program away and brings it back:
# each kind of player (audio playing, audio paused, a movie) crossed with each way of going
# away (the desktop and back, the Talk key's phone and back, power off and on). The program
# must run again after coming back, its player as it was (still playing, still paused), and
# end when the user closes it; the screen after coming back shows its picture (audio: the
# movie's window covers part of it).
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"
source "$(dirname "$0")/lib/wince_away.sh"

dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

# player: [Resume] Player, the status line it must print after coming back.
players=(
  "audio|1|resume_picture: audio status back 1"
  "paused|2|resume_picture: audio status back 2"
  "movie|3|resume_picture: video status back 1"
)
for row in "${players[@]}"; do
  IFS='|' read -r kind number status_line <<<"$row"
  for way in desktop talk power; do
    name="$kind, away by $way"
    d="$dir/$kind-$way"
    away_run "$d" "$way" "" "Player = $number
" WINCE_CALL_LOG="$d/calls.log"
    expect_came_back "$name"
    expect_output "$status_line" "$name"
    # The player was given up and taken back around the pause.
    check 'grep -q "^IMediaEventEx::SetNotifyWindow 0 0 0$" "$d/calls.log"' "$name" \
      "the player never let go of the window's events"
    [ "$kind" = movie ] && continue
    expect_pattern "$d/back.png" 240 320 "$name"
  done
done

finish
