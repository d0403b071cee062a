#!/usr/bin/env bash
# The SDK as a developer takes it: its folder copied out of the tree alone, an application
# built there with its Makefile (TREE naming the tree for the converter and the loaders) and
# newlib's C library (LIBS=-lc, with the SDK's system calls), then run with "make ... run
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
  expect_output "libapp: last line without a line end" "$name"
}

# expect_files <name> <data folder>: the application's file is in the data folder, none in
# the build folder, and the folder holds no signed copy beside the image.
expect_files() {
  local folder=$2
  check '[ "$(cat "$folder/libapp.txt" 2>/dev/null)" = "written 42" ]' "$1" "libapp.txt is not in $folder: $(ls "$folder")"
  check '[ ! -e "$work/build/libapp.txt" ]' "$1" "libapp.txt landed in the build folder"
  check '[ ! -e "$folder/libapp.signed.n7q" ]' "$1" "the signed copy lies in the data folder"
}

# As a user's shell runs it: no display, no headless choice, no sound driver chosen.
sdk() {
  out=$(cd "$app" && env -u DISPLAY -u N7Q_HEADLESS -u SDL_AUDIODRIVER -u SDL_VIDEODRIVER \
    make -s -f "$work/sdk/Makefile" APP=libapp TREE="$N7Q_SOURCE_DIR" TARGET=armv5te LIBS=-lc \
    BUILD="$work/build" "$@" 2>&1)
  status=$?
}

# The copied SDK alone builds; without TREE its Makefile says what it lacks.
out=$(cd "$app" && make -s -f "$work/sdk/Makefile" APP=libapp 2>&1)
expect_output "give TREE=<the loader's tree>" "copied SDK without TREE"
sdk
expect_status 0 "build"
expect_no_output "warning" "build"
expect_no_output "multiple definition" "build"

# loader_linux: the status is the application's exit code.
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
  sdk LOADER="$LOADER" TARGET=$target MODE=thumb BUILD="$work/build-thumb-$target" run DATA="$work/data-thumb"
  expect_app "$target Thumb"
  expect_output "n7q: exit code 23" "$target Thumb"
done

# loader_wince: the program runs from the data folder, its status says only that a run ended.
for target in run run-signed; do
  rm -f "$work/data-ce/libapp.txt"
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
# A start that fails (two images with embedded configurations) has status 1.
cp "$work/build/libapp.n7q" "$work/data-ce/other.n7q"
sdk LOADER="$LOADER_WINCE" run DATA="$work/data-ce"
expect_output "Multiple config settings found - embedded in multiple n7q files" "loader_wince start failure"
expect_output "n7q: loader_wince status 1: no application could start" "loader_wince start failure"
finish
