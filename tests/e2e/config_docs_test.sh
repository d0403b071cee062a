#!/usr/bin/env bash
# docs/application.md's example configuration file, taken from the page, embedded in an image
# built with the SDK and run on both programs: each setting of the page's table reads as the
# table says on each program (a bare value cut at "//", a quoted one whole, a computed one,
# conditions by OS, by a setting and with a blank before the brace, a line before any section).
source "$(dirname "$0")/lib/common.sh"
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"

work=$(work_dir) || exit 1
must_be_inside "$work" "$(temp_root)"
[ -d "$work" ] || exit 1
trap 'rm -rf "$work"' EXIT
app=$work/app
mkdir -p "$app"

# The block after "For example `settings.wqt`", and the table after it as lines of
# "<section>|<key>|<loader_linux>|<loader_wince>" (a value "-": not set); then the
# application that prints every setting the table names.
python3 - "$N7Q_SOURCE_DIR/docs/application.md" "$app" <<'PY' || exit 1
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
at = text.index("For example `settings.wqt`")
block = re.compile(r"^```ini\n(.*?)^```$", re.S | re.M).search(text, at)
open(sys.argv[2] + "/settings.wqt", "w").write(block.group(1))
rows = []
for line in text[block.end():].split("\n")[2:]:
    if not line.startswith("| `["):
        if rows:
            break
        continue
    cells = [c.strip() for c in line.strip("|").split("|")]
    section, key = re.match(r"`\[(\w+)\] (\w+)`$", cells[0]).groups()
    values = ["-" if c == "not set" else re.match(r"`(.*)`$", c).group(1) for c in cells[1:3]]
    rows.append("%s|%s|%s|%s" % (section, key, values[0], values[1]))
assert len(rows) >= 5, rows
open(sys.argv[2] + "/rows.txt", "w").write("\n".join(rows) + "\n")
with open(sys.argv[2] + "/settings.c", "w") as c:
    c.write('#include "n7q_app.h"\n'
            'static void Show(const char* section, const char* key) {\n'
            '  char value[256] = "";\n'
            '  char line[400] = "settings: [";\n'
            '  AppAppend(AppAppend(AppAppend(line, section), "] "), key);\n'
            '  if (n7qConfigGetString(section, key, value) == 0) AppAppend(AppAppend(line, " = "), value);\n'
            '  else AppAppend(line, " not set");\n'
            '  n7qDebugOutputString(line);\n'
            '}\n'
            'int AppMain(void) {\n')
    for row in rows:
        section, key = row.split("|")[:2]
        c.write('  Show("%s", "%s");\n' % (section, key))
    c.write('  n7qDebugOutputString("settings: done");\n  return 0;\n}\n')
PY

sdk() {
  out=$(cd "$app" && env -u DISPLAY -u N7Q_HEADLESS -u SDL_AUDIODRIVER -u SDL_VIDEODRIVER \
    make -s -f "$N7Q_SOURCE_DIR/demo/sdk/Makefile" APP=settings CONFIG=settings.wqt TARGET=armv5te \
    BUILD="$work/build" "$@" 2>&1 </dev/null)
  status=$?
}
sdk
expect_status 0 "build"
for program in loader_linux loader_wince; do
  loader=$LOADER
  [ "$program" = loader_wince ] && loader=$LOADER_WINCE
  sdk LOADER="$loader" run DATA="$work/data-$program"
  expect_output "settings: done" "$program"
  # Each line whole: "raw:" must not pass for "raw:///folder/".
  ended=$(sed 's/$/<end>/' <<<"$out")
  while IFS='|' read -r section key linux wince; do
    want=$linux
    [ "$program" = loader_wince ] && want=$wince
    line="settings: [$section] $key = $want<end>"
    [ "$want" = "-" ] && line="settings: [$section] $key not set<end>"
    check 'grep -qF -- "$line" <<<"$ended"' "$program" "the output lacks the line ${line%<end>}"
  done <"$app/rows.txt"
  [ "$failures" -eq 0 ] || echo "$out" | sed 's/^/    | /'

done
finish
