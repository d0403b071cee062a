#!/usr/bin/env bash
# The same image stored plain and as zlib, gzip and LZMA-alone streams runs alike.
source "$(dirname "$0")/image_e2e_lib.sh"

for form in none zlib gzip lzma; do
  run_image "$work/loader_linux" "calls_arm_$form.n7q"
  expect_text "calls: start"
  expect_text "calls: sum 42"
  expect_text "calls: done"
  expect_rc 42
  echo "ok: $form"
done
