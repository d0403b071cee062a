#!/usr/bin/env bash
# The SDK as a developer takes it: its folder copied out of the tree alone, an application
# built there with its Makefile and nothing of the tree (the SDK carries the converter, the
# slot list and the key patcher) and newlib's C library (LIBS=-lc, with the SDK's system calls:
# files, rename, temporary files, the environment), then run with "make ... run LOADER=...
# DATA=dir" on both programs. Each run runs in the data folder: the application's files land
# there and nowhere else, also on loader_wince, whose device's "\" is the folder holding the
# program; a signed run there starts as well. The last line says what the status means on
# each program, and loader_wince's runs print none of loader_linux's display and sound notes.
source "$(dirname "$0")/lib/common.sh"
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT
cp -r "$N7Q_SOURCE_DIR/demo/sdk" "$work/sdk"
app=$work/app
mkdir -p "$app"
cat >"$app/libapp.c" <<'EOF'
/* newlib's C library through the SDK's system calls: stdio, files on the loader's drives,
   the heap, the clocks, signals; and a key id of the SDK's own list. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "n7q_app.h"

static int Ascending(const void* a, const void* b) { return *(const int*)a - *(const int*)b; }
static volatile int zero = 0;

/* Runs off the application's stack (n never comes back to 0). */
static int Deeper(int n) {
  volatile char frame[512];
  if (n == 0 && zero) return 0;
  frame[0] = (char)n;
  return Deeper(n + 1) + frame[0];
}

int AppMain(void) {
  int v[4] = {3, 1, 4, 2};
  qsort(v, 4, sizeof v[0], Ascending);
  printf("libapp: sorted %d%d%d%d, strlen %u\n", v[0], v[1], v[2], v[3], (unsigned)strlen("abc"));
  printf("libapp: key Ok %d\n", N7Q_KEY_Ok);
  FILE* f = fopen("ram://libapp.txt", "w");
  if (f) {
    fprintf(f, "written %d\n", 42);
    fclose(f);
  }
  char line[32] = "";
  f = fopen("libapp.txt", "r");
  if (f) {
    fgets(line, sizeof line, f);
    fclose(f);
  }
  printf("libapp: read back %s", line);
  printf("libapp: missing file gives NULL %d\n", fopen("ram://none.txt", "r") == NULL);
  char* p = malloc(100);
  if (p) strcpy(p, "kept");
  p = realloc(p, 100000);
  printf("libapp: realloc keeps %s\n", p ? p : "(null)");
  free(p);
  printf("libapp: CLOCKS_PER_SEC %d\n", (int)CLOCKS_PER_SEC);
  clock_t before = clock();
  n7qDeviceYield(200);
  printf("libapp: 200 ms are at least 20 clock ticks %d\n", (int)(clock() - before) >= 20);
  printf("libapp: time after 2020 %d\n", time(NULL) > 1577836800);
  printf("libapp: division by zero %d %d\n", 7 / zero, (int)(7LL / zero));
  signal(SIGUSR1, SIG_IGN);
  raise(SIGUSR1);
  printf("libapp: ignored signal survived\n");
  f = fopen("ram://before.txt", "w");
  if (f) {
    fputs("moved\n", f);
    fclose(f);
  }
  printf("libapp: rename %d\n", rename("ram://before.txt", "ram://after.txt"));
  line[0] = 0;
  f = fopen("after.txt", "r");
  if (f) {
    fgets(line, sizeof line, f);
    fclose(f);
  }
  printf("libapp: renamed holds %s", line);
  printf("libapp: old name gone %d\n", fopen("ram://before.txt", "r") == NULL);
  char name[L_tmpnam];
  char* first = tmpnam(name);
  printf("libapp: tmpnam %s %s\n", first, tmpnam(NULL));
  f = fopen(first, "w");
  if (f) {
    fputs("named\n", f);
    fclose(f);
  }
  FILE* scratch = tmpfile();
  printf("libapp: tmpfile %d\n", scratch != NULL);
  if (scratch) {
    char back[16] = "";
    fputs("scratch", scratch);
    rewind(scratch);
    fgets(back, sizeof back, scratch);
    printf("libapp: tmpfile reads %s\n", back);
    fclose(scratch);
  }
  printf("libapp: closed tmpfile gone %d\n", fopen("ram://n7q-tmp-3", "r") == NULL);
  printf("libapp: PATH %s\n", getenv("PATH") ? getenv("PATH") : "(none)");
  setenv("LIBAPP", "set", 1);
  printf("libapp: LIBAPP %s\n", getenv("LIBAPP") ? getenv("LIBAPP") : "(none)");
  if (fopen("overflow", "r")) printf("libapp: never %d\n", Deeper(0));
  if (fopen("abort", "r")) abort();
  printf("libapp: last line without a line end");
  return 23;
}
EOF
printf '[N7Q]\nGameExecutable = libapp.n7q\n' >"$app/libapp.wqt"

expect_app() {
  local name=$1
  expect_output "libapp: sorted 1234, strlen 3" "$name"
  expect_output "libapp: key Ok 78" "$name"
  expect_output "libapp: read back written 42" "$name"
  expect_output "libapp: missing file gives NULL 1" "$name"
  expect_output "libapp: realloc keeps kept" "$name"
  expect_output "libapp: CLOCKS_PER_SEC 100" "$name"
  expect_output "libapp: 200 ms are at least 20 clock ticks 1" "$name"
  expect_output "libapp: time after 2020 1" "$name"
  expect_output "libapp: division by zero 0 0" "$name"
  expect_output "libapp: ignored signal survived" "$name"
  expect_output "libapp: rename 0" "$name"
  expect_output "libapp: renamed holds moved" "$name"
  expect_output "libapp: old name gone 1" "$name"
  expect_output "libapp: tmpnam ram://n7q-tmp-1 ram://n7q-tmp-2" "$name"
  expect_output "libapp: tmpfile 1" "$name"
  expect_output "libapp: tmpfile reads scratch" "$name"
  expect_output "libapp: closed tmpfile gone 1" "$name"
  expect_output "libapp: PATH (none)" "$name"
  expect_output "libapp: LIBAPP set" "$name"
  expect_output "libapp: last line without a line end" "$name"
}

# expect_files <name> <data folder>: the application's file is in the data folder, none in
# the build folder, and the folder holds no signed copy beside the image.
expect_files() {
  local folder=$2
  check '[ "$(cat "$folder/libapp.txt" 2>/dev/null)" = "written 42" ]' "$1" "libapp.txt is not in $folder: $(ls "$folder")"
  check '[ ! -e "$work/build/libapp.txt" ]' "$1" "libapp.txt landed in the build folder"
  check '[ ! -e "$folder/libapp.signed.n7q" ]' "$1" "the signed copy lies in the data folder"
  check '[ "$(cat "$folder/n7q-tmp-1" 2>/dev/null)" = "named" ]' "$1" "the temporary name is no file of $folder"
  check '[ ! -e "$folder/n7q-tmp-3" ] && [ ! -e "$folder/before.txt" ]' "$1" \
    "the closed temporary file or the renamed one is still there: $(ls "$folder")"
}

# fresh <data folder>: without what an earlier run left there (its temporary names would be
# taken).
fresh() {
  rm -f "$1"/n7q-tmp-* "$1/after.txt"
}

# As a user's shell runs it: no display, no headless choice, no sound driver chosen, and
# nothing of the tree but the loader a run names.
sdk() {
  out=$(cd "$app" && env -u DISPLAY -u N7Q_HEADLESS -u SDL_AUDIODRIVER -u SDL_VIDEODRIVER -u TREE -u LOADER \
    make -s -f "$work/sdk/Makefile" APP=libapp TARGET=armv5te LIBS=-lc BUILD="$work/build" "$@" 2>&1)
  status=$?
}

# The copied SDK alone builds an image; a run without a loader says how to name one.
check '[ "${work#"$N7Q_SOURCE_DIR"}" = "$work" ]' "copied SDK" "the work folder lies in the tree"
sdk
expect_status 0 "build"
expect_no_output "warning" "build"
expect_no_output "multiple definition" "build"
check '[ -s "$work/build/libapp.n7q" ]' "build" "no image"
sdk run DATA="$work/data-none"
expect_status 2 "run without a loader"
expect_output "does not exist: give LOADER=<a built loader_linux or loader_wince>, or TREE=<the loader's tree>" \
  "run without a loader"

# loader_linux: the status is the application's exit code.
fresh "$work/data-linux"
sdk LOADER="$LOADER" run DATA="$work/data-linux"
expect_app "loader_linux"
expect_output 'n7q: no $DISPLAY: running headless (N7Q_HEADLESS=1)' "loader_linux"
expect_output "n7q: exit code 23" "loader_linux"
expect_files "loader_linux" "$work/data-linux"
# abort() raises SIGABRT, whose default action ends the run: 128 + 6.
: >"$work/data-linux/abort"
sdk LOADER="$LOADER" run DATA="$work/data-linux"
expect_output "n7q: exit code 134" "abort"
expect_no_output "libapp: last line" "abort"
rm "$work/data-linux/abort"
# Thumb code of either target links with the C library as well.
for target in armv7 armv5te; do
  fresh "$work/data-thumb"
  sdk LOADER="$LOADER" TARGET=$target MODE=thumb BUILD="$work/build-thumb-$target" run DATA="$work/data-thumb"
  expect_app "$target Thumb"
  expect_output "n7q: exit code 23" "$target Thumb"
done

# loader_wince: the program runs from the data folder, its status says only that a run ended.
for target in run run-signed; do
  rm -f "$work/data-ce/libapp.txt"
  fresh "$work/data-ce"
  sdk LOADER="$LOADER_WINCE" "$target" DATA="$work/data-ce"
  expect_app "loader_wince $target"
  expect_output "n7q: loader_wince status 0: an application ran (loader_wince passes no exit code on)" \
    "loader_wince $target"
  expect_no_output "Multiple config settings" "loader_wince $target"
  expect_no_output "N7Q_HEADLESS" "loader_wince $target"
  expect_no_output "SDL_AUDIODRIVER" "loader_wince $target"
  expect_no_output "n7q: exit code" "loader_wince $target"
  expect_files "loader_wince $target" "$work/data-ce"
  check '[ -x "$work/data-ce/loader_wince" ]' "loader_wince $target" "the program is not in the data folder"
done
# A stack overflow ends the device's process with 253, which the last line names.
: >"$work/data-ce/overflow"
sdk LOADER="$LOADER_WINCE" run DATA="$work/data-ce"
expect_output "n7q: loader_wince status 253: a stack overflow ended it (exception 0xc00000fd)" "loader_wince overflow"
rm "$work/data-ce/overflow"
# A start that fails (two images with embedded configurations) has status 1.
cp "$work/build/libapp.n7q" "$work/data-ce/other.n7q"
sdk LOADER="$LOADER_WINCE" run DATA="$work/data-ce"
expect_output "Multiple config settings found - embedded in multiple n7q files" "loader_wince start failure"
expect_output "n7q: loader_wince status 1: no application could start" "loader_wince start failure"
finish
