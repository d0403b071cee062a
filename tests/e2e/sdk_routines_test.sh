#!/usr/bin/env bash
# The support library's word-wise memcpy and memset, as an image calls them: every length,
# offset and alignment pair of the image's table gives the bytes of a byte-by-byte copy and
# touches nothing around them.
source "$(dirname "$0")/image_e2e_lib.sh"

run_image "$work/loader_linux" sdk_routines.n7q
expect_text "routines: cases 4544"
expect_text "routines: memcpy failures 0"
expect_text "routines: memset failures 0"
expect_text "routines: wrong results 0"
expect_rc 0
echo "ok: memcpy and memset"
