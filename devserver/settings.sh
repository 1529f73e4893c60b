# Sourced by scripts/test, scripts/run, e2e/run and bench/: the loopback builds that talk to the devserver.
# The deployment settings are compiled in, so each build is tied to one devserver port.

# Port of the devserver for the test build (build-test) and the end-to-end runs.
QH_E2E_PORT=${QH_E2E_PORT:-18080}
# Port of the devserver for the demo build (build-demo), so that the demo and a test run can coexist.
QH_DEMO_PORT=18180
# Application identifiers of the loopback builds: each names its own data folder ($XDG_DATA_HOME/<identifier>:
# settings, download record, web view data) and its own entry in the credential store, so that neither the
# tests nor the demo touch what an installed launcher of the same user keeps.
QH_TEST_IDENTIFIER=example.quintara.launcher.test
QH_DEMO_IDENTIFIER=example.quintara.launcher.demo

# Prints the CMake cache arguments of a build whose backend, site, file server and release host are the
# devserver on 127.0.0.1:PORT, with the test builds' identifier. The realm hosts keep their defaults.
qh_loopback_cmake_args() {
  local origin="http://127.0.0.1:$1"
  printf '%s\n' \
    "-DQH_BACKEND_ORIGIN=$origin" \
    "-DQH_SITE_ORIGIN=$origin" \
    "-DQH_FILES_ORIGIN=$origin" \
    "-DQH_UPDATE_ENDPOINT=$origin/releases/latest/download/latest.json" \
    "-DQH_IDENTIFIER=$QH_TEST_IDENTIFIER"
}

# Prints the CMake cache arguments that the demo build (build-demo) adds to the loopback ones: its own
# identifier (a later -D of the same name wins) and no native tests.
qh_demo_cmake_args() {
  printf '%s\n' "-DQH_IDENTIFIER=$QH_DEMO_IDENTIFIER" "-DQH_BUILD_TESTS=OFF"
}

# qh_update_key_arg BUILD_DIR: makes the build's own update signing key pair in BUILD_DIR/update-key (pub, sec
# without a password) unless it is there, and prints the CMake argument that compiles its public key in. The
# tests sign their release packages with BUILD_DIR/update-key/sec.
qh_update_key_arg() {
  local keys=$1/update-key
  if [ ! -s "$keys/pub" ] || [ ! -s "$keys/sec" ]; then
    mkdir -p "$keys" && chmod 700 "$keys" && rm -f "$keys/pub" "$keys/sec" || return 1
    minisign -G -W -p "$keys/pub" -s "$keys/sec" </dev/null >/dev/null || {
      echo "cannot make the update key pair in $keys (is minisign installed? see scripts/bootstrap)" >&2
      return 1
    }
  fi
  printf '%s\n' "-DQH_UPDATE_PUBKEY=$(base64 -w0 "$keys/pub")"
}

# qh_build_loopback BUILD_DIR PORT [CMAKE_ARGS...]: configures (every time, cheap) and builds BUILD_DIR.
qh_build_loopback() {
  local dir=$1 port=$2
  shift 2
  local args key_arg
  mapfile -t args < <(qh_loopback_cmake_args "$port")
  mkdir -p "$dir"
  key_arg=$(qh_update_key_arg "$dir") || return 1
  cmake -S . -B "$dir" -G Ninja "${args[@]}" "$key_arg" "$@" >"$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log" >&2
    return 1
  }
  ninja -C "$dir" ${QH_NINJA_FLAGS:-}
}

# qh_cache_value BUILD_DIR NAME: the value of a CMake cache variable of an existing build.
qh_cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}
