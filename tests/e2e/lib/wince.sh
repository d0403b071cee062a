# loader_wince as a user installs it.
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"

# wince_install <folder> [key file]: makes the folder and puts a loader_wince there that takes
# unsigned images (the tests' images are not signed), or with a key file one that holds that
# public key; the folder is then the device's "\".
wince_install() {
  mkdir -p "$1"
  cp "$LOADER_WINCE" "$1/loader_wince"
  if [ -n "${2:-}" ]; then
    python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$1/loader_wince" --key "$2" >/dev/null || exit 1
  else
    python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$1/loader_wince" --flag 0xFF >/dev/null || exit 1
  fi
}
