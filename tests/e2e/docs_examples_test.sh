#!/usr/bin/env bash
# The examples of README.md, docs/application.md and docs/wince.md, run as a reader runs them:
# the pages' code blocks are taken from the pages themselves, in page order. A C or
# configuration block becomes the file the text before it names (`hello.c`, `hello.wqt`); a
# shell block (indented by four spaces) runs as it stands in its page's folder, with T, the
# pages' name for the tree, standing for a tree whose build/arm is this build. Each shell block
# has its expectation below (status, lines, where files land); a block without one, or one
# the pages no longer hold, fails the test. docs/wince-device.md's example profile has a test of
# its own (tests/wince_layer).
source "$(dirname "$0")/lib/common.sh"
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT
# T: the source tree with this build as its build/arm.
tree=$work/T
mkdir -p "$tree/build"
for entry in "$N7Q_SOURCE_DIR"/*; do
  [ "$(basename "$entry")" = build ] || ln -s "$entry" "$tree/$(basename "$entry")"
done
ln -s "$N7Q_BINARY_DIR" "$tree/build/arm"
app=$work/hello  # "a folder of your own"
mkdir -p "$app"

# The blocks, one file each in $work/blocks: <n>.<page>.sh for shell, <n>.<page>.file for a
# file (its first line the file's name, then its text).
python3 - "$N7Q_SOURCE_DIR" "$work/blocks" README.md docs/application.md docs/wince.md <<'EOF'
import os, re, sys
source, out, pages = sys.argv[1], sys.argv[2], sys.argv[3:]
os.makedirs(out)
n = 0
def emit(page, kind, text):
    global n
    n += 1
    name = "%02d.%s.%s" % (n, os.path.basename(page), kind)
    with open(os.path.join(out, name), "w") as f:
        f.write(text)
for page in pages:
    lines = open(os.path.join(source, page)).read().split("\n")
    i = 0
    while i < len(lines):
        fence = re.match(r"^```(\w+)$", lines[i])
        if fence:
            end = lines.index("```", i + 1)
            # The file is the last name the text before the block gives in backquotes.
            suffix = {"c": ".c", "ini": ".wqt"}.get(fence.group(1), "." + fence.group(1))
            before = " ".join(lines[max(0, i - 3):i])
            names = [m for m in re.findall(r"`([^`\s]+)`", before) if m.endswith(suffix)]
            emit(page, "file", (names[-1] if names else "?") + "\n" + "\n".join(lines[i + 1:end]) + "\n")
            i = end + 1
        elif lines[i].startswith("    ") and (i == 0 or lines[i - 1] == ""):
            block = []
            while i < len(lines) and lines[i].startswith("    "):
                block.append(lines[i][4:])
                i += 1
            emit(page, "sh", "\n".join(block) + "\n")
        else:
            i += 1
EOF

# expectation <page> <first line>: sets skip (a reason) or want_status, want_lines (texts the
# output must hold), want_files ("path=content", relative to the application's folder; an
# empty content: the file must be missing).
expectation() {
  skip="" want_status="" want_lines=() want_files=() prepare=""
  case "$1: $2" in
    "README.md: bash tools/run.sh")
      skip="runs the tree's own set-up and build of the arm preset, which this test runs in" ;;
    "README.md: bash tools/test.sh")
      skip="runs every test of the tree, this one too" ;;
    "application.md: make -f T/demo/sdk/Makefile APP=hello")
      want_status=2
      want_lines=("hello: hello, world" "hello: wrote bytes 3" "hello: text drawn 1" "n7q: exit code 23"
        'n7q: no $DISPLAY: running headless (N7Q_HEADLESS=1)' "Error 23")
      want_files=("build/hello.n7q=*" "../hello-data/hello.txt=hi" "build/hello.txt=") ;;
    "application.md: make -f T/demo/sdk/Makefile APP=hello signed")
      prepare="rm -f ../hello-data/hello.txt"
      want_status=2
      want_lines=("hello: hello, world" "n7q: exit code 23")
      want_files=("build/hello.signed.n7q=*" "../hello-data/hello.txt=hi") ;;
    "application.md: cp -r T/demo/sdk ../my-sdk")
      # Built again from nothing with the copy, which holds all the build needs.
      prepare="rm -rf build ../hello-data/hello.txt"
      want_status=2
      want_lines=("hello: hello, world" "n7q: exit code 23" "Error 23")
      want_files=("../my-sdk/n7q_slots.def=*" "../my-sdk/n7qconv.py=*" "build/hello.n7q=*" "../hello-data/hello.txt=hi") ;;
    "wince.md: make -f T/demo/sdk/Makefile APP=hello TARGET=armv5te")
      want_status=0
      want_lines=("hello: hello, world" "hello: wrote bytes 3"
        "n7q: loader_wince status 0: an application ran (loader_wince passes no exit code on)")
      want_files=("../hello-ce/hello.txt=hi" "../hello-ce/loader_wince=*" "build/hello.txt=") ;;
    "wince.md: mkdir -p ../hello-ce")
      prepare="rm -f ../hello-ce/hello.txt"
      want_status=0
      want_lines=("hello: hello, world" "hello: wrote bytes 3")
      want_files=("../hello-ce/hello.txt=hi") ;;
    "wince.md: 0 wait n7qMainWndClass")
      skip="a scripted user's steps, run by wince_device_docs_test.sh" ;;
    "wince.md: type é")
      skip="a dialog user's answers, run by wince_device_docs_test.sh" ;;
    *) return 1 ;;
  esac
}

declare -A seen
for block in "$work"/blocks/*; do
  page=$(basename "$block")
  page=${page#*.}
  page=${page%.*}
  if [[ $block == *.file ]]; then
    name=$(head -n 1 "$block")
    check '[ "$name" != "?" ]' "$page" "a code block whose file the text before it does not name"
    tail -n +2 "$block" >"$app/$name"
    continue
  fi
  first=$(head -n 1 "$block")
  seen["$page: $first"]=1
  if ! expectation "$page" "$first"; then
    checks=$((checks + 1))
    failures=$((failures + 1))
    echo "FAIL [$page]: an example this test has no expectation for:"
    sed 's/^/    | /' "$block"
    continue
  fi
  if [ -n "$skip" ]; then
    echo "not run [$page: $first]: $skip"
    continue
  fi
  name="$page: $first"
  [ -n "$prepare" ] && (cd "$app" && eval "$prepare")
  # As a reader's shell runs it: no display, no headless choice, no sound driver, no overlay.
  sed "s#\\bT/#$tree/#g; s#=T\\b#=$tree#g" "$block" >"$work/script.sh"
  out=$(cd "$app" && env -u DISPLAY -u N7Q_HEADLESS -u SDL_AUDIODRIVER -u SDL_VIDEODRIVER \
    -u QEMU_LD_PREFIX bash -e "$work/script.sh" 2>&1 </dev/null)
  status=$?
  expect_status "$want_status" "$name"
  for line in "${want_lines[@]}"; do expect_output "$line" "$name"; done
  for want in "${want_files[@]}"; do
    path=$app/${want%%=*} content=${want#*=}
    if [ -z "$content" ]; then
      check '[ ! -e "$path" ]' "$name" "${want%%=*} is there"
    elif [ "$content" = "*" ]; then
      check '[ -s "$path" ]' "$name" "${want%%=*} is not there"
    else
      check '[ "$(cat "$path" 2>/dev/null)" = "$content" ]' "$name" "${want%%=*} does not hold \"$content\""
    fi
  done
done

# Each program is named with its build target before the page first runs it, and the build
# has that target.
for want in "application.md|loader_linux" "wince.md|loader_wince"; do
  page=${want%%|*} program=${want#*|}
  before=$(python3 -c '
import re, sys
text = open(sys.argv[1]).read()
first = re.search(r"\n\n    \S", text)
print(" ".join(text[:first.start() if first else len(text)].split()))' "$N7Q_SOURCE_DIR/docs/$page")
  check 'grep -qF -- "cmake --build --preset arm --target $program" <<<"$before"' "$page" \
    "the text before its first command does not say how to build $program"
  check 'ninja -C "$N7Q_BINARY_DIR" -t targets all | grep -q "^$program:"' "$page" "the build has no target $program"
done

# Every expectation still has its example on the pages.
for key in "README.md: bash tools/run.sh" "README.md: bash tools/test.sh" \
  "application.md: make -f T/demo/sdk/Makefile APP=hello" \
  "application.md: make -f T/demo/sdk/Makefile APP=hello signed" "application.md: cp -r T/demo/sdk ../my-sdk" \
  "wince.md: make -f T/demo/sdk/Makefile APP=hello TARGET=armv5te" "wince.md: mkdir -p ../hello-ce" \
  "wince.md: 0 wait n7qMainWndClass" "wince.md: type é"; do
  check '[ -n "${seen[$key]-}" ]' "$key" "the pages no longer hold this example"
done
finish
