# Sourced first by a socket test: the script runs again inside a network namespace of its own
# with only loopback up, so that no packet or name lookup leaves the machine (as root, or with
# user namespaces).
if [ -z "${N7Q_SOCKET_NETNS:-}" ]; then
  export N7Q_SOCKET_NETNS=1
  if unshare -n true 2>/dev/null; then
    exec unshare -n bash "$0" "$@"
  fi
  exec unshare -rn bash "$0" "$@"
fi
ip link set lo up || { echo "FAIL: loopback not up in the namespace"; exit 1; }
