#!/usr/bin/env bash
# The device examples of the docs run as written: docs/wince-device.md's example profile and
# its feed, taken from the page, start loader_wince with the image in the install folder the
# profile names (the feed's fixes reach the image), the page's commands start it with the
# SDK's image of docs/application.md there, and its wrong line gives the message the page
# shows; docs/wince.md's scripted user reaches the image with its key, and its dialog
# answers come back as typed.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
docs="$N7Q_SOURCE_DIR/docs"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$dir"' EXIT

# block <page> <heading> <n>: the n-th indented block (1 the first) after that heading, before
# the next heading, without its indent.
block() {
  python3 - "$@" <<'PY'
import sys
page, heading, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
lines = open(page, encoding="utf-8").read().split("\n")
start = lines.index(heading) + 1
blocks, current = [], None
for line in lines[start:]:
    if line.startswith("#"):
        break
    if line.startswith("    "):
        current = current if current is not None else []
        current.append(line[4:])
    elif current is not None and line.strip() == "":
        current.append("")
    elif current is not None:
        blocks.append(current)
        current = None
if current is not None:
    blocks.append(current)
text = "\n".join(blocks[n - 1]).rstrip("\n") + "\n"
sys.stdout.write(text)
PY
}

# run_in <program folder> [env assignments...]: started from the work folder; $out, $status.
run_in() {
  local d=$1
  shift
  out=$(cd "$dir" && env "$@" timeout -k 5 120 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null 2>&1)
  status=$?
}

# ---- docs/wince-device.md: the example profile and its feed ----
name="the device page's example"
block "$docs/wince-device.md" "## Example" 1 >"$dir/phone.txt"
feed=$(sed -n 's/^gps.feed = //p' "$dir/phone.txt")
check '[ -n "$feed" ]' "$name" "the example names no feed file"
block "$docs/wince-device.md" "## Example" 2 >"$dir/$feed"
folder=$(sed -n 's/^install.folder = \\//p' "$dir/phone.txt" | tr '\\' '/')
check '[ -n "$folder" ]' "$name" "the example names no install folder"
d="$dir/phone"
wince_install "$d"
mkdir -p "$d/$folder"
cp "$apps/wince_device.n7q" "$d/$folder/"
printf '[N7Q]\nGameExecutable = wince_device.n7q\n[Device]\nmode = 3\n' >"$d/$folder/n7q.wqt"
run_in "$d" WINCE_DEVICE=phone.txt
expect_status 0 "$name"
expect_output "location start 0" "$name"
expect_output "fix latitude micro 51500729 longitude micro -124625" "$name"
expect_output "fix latitude micro 51500760 longitude micro -124500" "$name"
expect_output "location course 0 speed mm 1286" "$name"
expect_output "wince_device: done" "$name"
expect_no_output "gave up" "$name"
# The same profile with the folder missing says which host folder it looked for.
rm -rf "${d:?}/${folder%%/*}"
run_in "$d" WINCE_DEVICE=phone.txt
expect_status 1 "$name, no install folder"
expect_output "is the host folder $d/$folder, which does not exist" "$name, no install folder"
# And with the folder there but empty, the start names where it looked for the image.
mkdir -p "$d/$folder"
run_in "$d" WINCE_DEVICE=phone.txt
expect_output "the data folder is the host folder $d/$folder, which holds no n7q.wqt and no .n7q image" \
  "$name, empty install folder"

# ---- docs/wince-device.md: the example device with an SDK image, the page's commands ----
name="the device page's commands"
s="$dir/sdk-example"
mkdir -p "$s/T/build"
# T: the source tree with this build as its build/arm.
for entry in "$N7Q_SOURCE_DIR"/*; do
  [ "$(basename "$entry")" = build ] || ln -s "$entry" "$s/T/$(basename "$entry")"
done
ln -s "$N7Q_BINARY_DIR" "$s/T/build/arm"
block "$docs/wince-device.md" "## Example" 1 >"$s/phone.txt"
block "$docs/wince-device.md" "## Example" 2 >"$s/walk.feed"
# hello.c and hello.wqt as docs/application.md gives them.
python3 - "$docs/application.md" "$s" <<'PY' || exit 1
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
for lang, name in (("c", "hello.c"), ("ini", "hello.wqt")):
    body = re.search(r"^```" + lang + r"\n(.*?)^```$", text, re.S | re.M).group(1)
    open(sys.argv[2] + "/" + name, "w", encoding="utf-8").write(body)
PY
block "$docs/wince-device.md" "## Example" 3 | sed "s#\\bT/#$s/T/#g" >"$s/commands.sh"
check 'grep -q "^WINCE_DEVICE=phone.txt qemu-arm" "$s/commands.sh"' "$name" "the third block is not the commands"
out=$(cd "$s" && env -u DISPLAY -u QEMU_LD_PREFIX timeout -k 5 300 bash -e "$s/commands.sh" </dev/null 2>&1)
status=$?
expect_status 0 "$name"
expect_output "hello: hello, world" "$name"
expect_output "hello: wrote bytes 3" "$name"
expect_no_output "Multiple config settings" "$name"
check '[ "$(cat "$s/phone/Program Files/Game/hello.txt" 2>/dev/null)" = hi ]' "$name" \
  "hello.txt is not in the install folder: $(ls "$s/phone/Program Files/Game" 2>&1)"

# The page's example of a wrong line is what a profile with that line says.
name="the device page's error example"
expected=$(block "$docs/wince-device.md" "## Format" 1)
printf '# a profile\n\nleds = 17\n' >"$dir/dev.txt"
run_in "$d" WINCE_DEVICE=dev.txt
expect_status 1 "$name"
check '[ "$out" = "$expected" ]' "$name" "the start said: $out"

# ---- docs/wince.md: the scripted user and the dialog answers ----
name="the scripted user's example"
block "$docs/wince.md" "### The scripted user" 1 >"$dir/keys.scenario"
k="$dir/keys"
wince_install "$k"
cp "$apps/key_log.n7q" "$k/"
printf '[N7Q]\nGameExecutable = key_log.n7q\n' >"$k/n7q.wqt"
run_in "$k" WINCE_SCENARIO="$dir/keys.scenario"
expect_status 0 "$name"
expect_output "key_log: key 10 down 1" "$name"
expect_output "key_log: key 10 down 0" "$name"

name="the dialog answers' example"
block "$docs/wince.md" "## Environment" 1 >"$dir/answers.txt"
t="$dir/text"
wince_install "$t"
cp "$apps/text_input.n7q" "$t/"
printf '[N7Q]\nGameExecutable = text_input.n7q\n' >"$t/n7q.wqt"
run_in "$t" WINCE_DIALOG_USER="$dir/answers.txt"
expect_status 0 "$name"
expect_output "text_input: name Adaé" "$name"
expect_output "text_input: pin 4711" "$name"

finish
