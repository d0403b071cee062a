#!/usr/bin/env bash
# SDL start-up of the real loader: headless runs take SDL's dummy video driver whatever
# driver was asked for; without N7Q_HEADLESS a driver that cannot start ends the start-up
# before any configuration is read.
source "$(dirname "$0")/lib/common.sh"

dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

# Headless, asking for X11 with no display: the dummy driver starts and the start-up goes on
# to the configuration search.
out=$(cd "$dir" && env -u DISPLAY N7Q_HEADLESS=1 SDL_VIDEODRIVER=x11 qemu-arm "$LOADER" </dev/null 2>&1)
status=$?
expect_status 1 "headless with X11 asked"
expect_no_output "error initialising SDL" "headless with X11 asked"
expect_output "could not find n7q.wqt" "headless with X11 asked"

# Not headless, and the asked driver does not exist: SDL's error, status 1, nothing read.
out=$(cd "$dir" && env -u DISPLAY -u N7Q_HEADLESS SDL_VIDEODRIVER=no-such-driver qemu-arm "$LOADER" </dev/null 2>&1)
status=$?
expect_status 1 "no video driver"
expect_output "error initialising SDL: " "no video driver"
expect_no_output "could not find n7q.wqt" "no video driver"

finish
