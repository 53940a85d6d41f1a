#!/usr/bin/env bash
# install-deps.sh - every package Morvic builds, tests and benchmarks with, on
# Debian 12 (bookworm) x86_64, run as root. Idempotent: a second run only checks.
#
#   bash scripts/install-deps.sh [--imgui-src DIR] [--jobs N] [--work-dir DIR]
#                                [--no-sdl3] [--screenshot-tools]
#
#   --imgui-src DIR  where Dear ImGui 1.90.1 (Debian trixie source package
#                    'imgui') is fetched (default: /usr/local/src, which is where
#                    the build looks); skipped when DIR/imgui-1.90.1+ds/imgui.h exists
#   --jobs N         parallel jobs for the SDL3 build (default: nproc)
#   --work-dir DIR   where the SDL3 source is fetched and built
#                    (default: /var/tmp/toolchain-deps; removable afterwards)
#   --no-sdl3        skip the SDL3 source build
#   --screenshot-tools  also install x11-apps (xwd) and imagemagick (import),
#                    to screenshot a real window on the Xvfb screen
#
# What it does:
#   1. makes sure a deb-src-only entry for Debian trixie exists (source
#      packages only: no trixie binary package can ever be installed by it);
#   2. apt-get installs the bookworm packages (skipped when all are present);
#   3. builds SDL3 3.2.10 from the trixie source package libsdl3 with CMake +
#      Ninja into /usr/local (skipped when /usr/local already has 3.2.10);
#   4. fetches the imgui 1.90.1 source (the build compiles its core itself).
set -Eeuo pipefail
trap 'echo "install-deps: FAILED (line $LINENO, exit $?): $BASH_COMMAND" >&2' ERR

SDL3_VERSION=3.2.10
SDL3_SRCPKG_VERSION=3.2.10+ds-1
IMGUI_SRCPKG_VERSION=1.90.1+ds-1
PREFIX=/usr/local
JOBS=$(nproc)
WORK_DIR=/var/tmp/toolchain-deps
IMGUI_DIR=/usr/local/src
BUILD_SDL3=1
SHOT_TOOLS=0

while [ $# -gt 0 ]; do
  case "$1" in
    --imgui-src) IMGUI_DIR=${2:?--imgui-src needs a folder}; shift 2 ;;
    --jobs) JOBS=${2:?--jobs needs a number}; shift 2 ;;
    --work-dir) WORK_DIR=${2:?--work-dir needs a folder}; shift 2 ;;
    --no-sdl3) BUILD_SDL3=0; shift ;;
    --screenshot-tools) SHOT_TOOLS=1; shift ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    *) echo "install-deps: unknown argument: $1" >&2; exit 2 ;;
  esac
done

T0=$SECONDS
step() { printf '\n==> [%4ds] %s\n' "$((SECONDS - T0))" "$*"; }
note() { printf '    %s\n' "$*"; }
die()  { echo "install-deps: ERROR: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "run as root"
. /etc/os-release
[ "${VERSION_CODENAME:-}" = bookworm ] || die "this script is for Debian 12 bookworm (found ${PRETTY_NAME:-unknown})"
[ "$(dpkg --print-architecture)" = amd64 ] || die "this script is for amd64 (x86_64)"
export DEBIAN_FRONTEND=noninteractive

# ---------------------------------------------------------------- packages
PKGS_BUILD=(build-essential cmake ninja-build pkg-config dpkg-dev xz-utils ca-certificates ccache mold git)
# SDL3 build dependencies that bookworm has (SDL loads most of them with
# dlopen at run time, so a missing runtime library only disables that backend)
PKGS_SDL3=(libx11-dev libxext-dev libxcursor-dev libxi-dev libxrandr-dev libxfixes-dev
           libxss-dev libxkbcommon-dev libvulkan-dev libasound2-dev libpulse-dev
           libdbus-1-dev libudev-dev libgl-dev libegl-dev libgles-dev
           libwayland-dev wayland-protocols libdecor-0-dev libpipewire-0.3-dev
           libdrm-dev libgbm-dev libusb-1.0-0-dev)
# project libraries
PKGS_LIBS=(glslang-dev glslang-tools spirv-tools libspirv-cross-c-shared-dev spirv-cross
           nlohmann-json3-dev libstb-dev libqrcodegencpp-dev libtinygltf-dev
           libcurl4-openssl-dev libssl-dev libboost-dev libmd4c-dev libmd4c-html0-dev
           libgtest-dev libgmock-dev libbenchmark-dev libfmt-dev libglm-dev libcpp-httplib-dev
           libicu-dev libidn2-dev)
# headless run/test: X server, Mesa lavapipe (CPU Vulkan), tools
PKGS_RUN=(xvfb xauth xdotool mesa-vulkan-drivers libvulkan1 vulkan-tools vorbis-tools openssl fonts-dejavu-core)
# fonts built into the executable: the rich-text faces and the GUI's fallback glyphs (symbols, maths, emoji)
PKGS_FONTS=(fonts-noto-core fonts-symbola)
# peers for the speed comparisons in bench/
PKGS_BENCH=(lua5.4 liblua5.4-dev python3 luajit time bc)  # time, bc: bench/rune_vm/per_process.sh
# libFuzzer targets (tests/fuzz, built only with -DMORVIC_FUZZ=ON and clang)
PKGS_FUZZ=(clang-14 libclang-rt-14-dev)
PKGS=("${PKGS_BUILD[@]}" "${PKGS_SDL3[@]}" "${PKGS_LIBS[@]}" "${PKGS_RUN[@]}" "${PKGS_FONTS[@]}" "${PKGS_BENCH[@]}" "${PKGS_FUZZ[@]}")
if [ "$SHOT_TOOLS" = 1 ]; then PKGS+=(x11-apps imagemagick); fi

# ------------------------------------------------- 1. trixie deb-src entry
step "apt sources: deb-src entry for Debian trixie (source packages only)"
have_trixie_src() {
  # any enabled deb-src line/stanza that names trixie
  grep -rqsE '^[[:space:]]*deb-src[[:space:]].*[[:space:]]trixie([[:space:]]|$)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null && return 0
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN{RS="";FS="\n"} {t=0;s=0;e=1
           for(i=1;i<=NF;i++){ if($i~/^Types:.*deb-src/)t=1; if($i~/^Suites:.*(^|[ \t])trixie([ \t]|$)/)s=1; if($i~/^Enabled:[ \t]*no/)e=0 }
           if(t&&s&&e){found=1}} END{exit found?0:1}' "$f" && return 0
  done
  return 1
}
have_trixie_binary() {
  grep -rqsE '^[[:space:]]*deb[[:space:]].*[[:space:]]trixie([[:space:]]|$)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null && return 0
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN{RS="";FS="\n"} {t=0;s=0;e=1
           for(i=1;i<=NF;i++){ if($i~/^Types:([ \t]|.*[ \t])deb([ \t]|$)/)t=1; if($i~/^Suites:.*(^|[ \t])trixie([ \t]|$)/)s=1; if($i~/^Enabled:[ \t]*no/)e=0 }
           if(t&&s&&e){found=1}} END{exit found?0:1}' "$f" && return 0
  done
  return 1
}
# never allow a binary trixie entry: mixing trixie binaries into bookworm breaks it
if have_trixie_binary; then
  die "a binary 'deb' entry for trixie exists in /etc/apt; remove it (only deb-src is wanted)"
fi
SOURCES_CHANGED=0
if have_trixie_src; then
  note "already present"
else
  cat > /etc/apt/sources.list.d/trixie-src.sources <<'EOF'
# Source packages only (libsdl3, imgui) from Debian trixie; no binaries.
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  note "wrote /etc/apt/sources.list.d/trixie-src.sources"
  SOURCES_CHANGED=1
fi

# ------------------------------------------------------- 2. apt packages
step "apt packages (${#PKGS[@]} named)"
missing=()
declare -A status=()
while read -r name st; do status[$name]=$st; done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${PKGS[@]}" 2>/dev/null || true)
for p in "${PKGS[@]}"; do
  [ "${status[$p]:-}" = installed ] || missing+=("$p")
done
APT_UPDATED=0
if [ ${#missing[@]} -eq 0 ]; then
  note "all installed"
else
  note "to install: ${missing[*]}"
  apt-get update
  APT_UPDATED=1
  apt-get install -y --no-install-recommends "${PKGS[@]}"
fi

ensure_src_index() {  # $1 = source package name
  if [ "$APT_UPDATED" = 0 ] && { [ "$SOURCES_CHANGED" = 1 ] || ! apt-cache showsrc "$1" 2>/dev/null | grep -q '^Package:'; }; then
    apt-get update
    APT_UPDATED=1
  fi
  apt-cache showsrc "$1" 2>/dev/null | grep -q '^Package:' || die "no source package '$1' is known to apt (is the trixie deb-src entry reachable?)"
}

# ----------------------------------------------------------- 3. SDL3 build
sdl3_installed_version() {
  local v=""
  if [ -f "$PREFIX/lib/cmake/SDL3/SDL3ConfigVersion.cmake" ]; then
    v=$(sed -n 's/^set(PACKAGE_VERSION "\([^"]*\)").*/\1/p' "$PREFIX/lib/cmake/SDL3/SDL3ConfigVersion.cmake" | head -n1)
  fi
  if [ -z "$v" ] && [ -f "$PREFIX/lib/pkgconfig/sdl3.pc" ]; then
    v=$(PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" pkg-config --modversion sdl3 2>/dev/null || true)
  fi
  printf '%s' "$v"
}
if [ "$BUILD_SDL3" = 1 ]; then
  step "SDL3 $SDL3_VERSION into $PREFIX"
  have=$(sdl3_installed_version)
  if [ "$have" = "$SDL3_VERSION" ] && [ -e "$PREFIX/lib/libSDL3.so.0" ]; then
    note "SDL3 $have already installed in $PREFIX: skipping build"
  else
    [ -n "$have" ] && note "found SDL3 '$have' in $PREFIX: rebuilding $SDL3_VERSION"
    ensure_src_index libsdl3
    mkdir -p "$WORK_DIR"
    srcdir="$WORK_DIR/libsdl3-${SDL3_SRCPKG_VERSION%-*}"
    if [ ! -f "$srcdir/CMakeLists.txt" ]; then
      ( cd "$WORK_DIR" && apt-get source "libsdl3=$SDL3_SRCPKG_VERSION" )
    fi
    [ -f "$srcdir/CMakeLists.txt" ] || die "SDL3 source not found at $srcdir"
    builddir="$WORK_DIR/sdl3-build"
    rm -rf "$builddir"
    t_sdl=$SECONDS
    cmake -S "$srcdir" -B "$builddir" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" \
      -DSDL_SHARED=ON -DSDL_STATIC=OFF \
      -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_INSTALL_DOCS=OFF \
      -DSDL_TEST_LIBRARY=ON \
      -DSDL_X11=ON -DSDL_VULKAN=ON -DSDL_GPU=ON \
      -DSDL_JACK=OFF -DSDL_SNDIO=OFF -DSDL_OSS=OFF -DSDL_IBUS=OFF \
      -DSDL_VENDOR_INFO="Debian trixie source $SDL3_SRCPKG_VERSION built on bookworm" \
      > "$WORK_DIR/sdl3-configure.log" 2>&1 \
      || { tail -n 40 "$WORK_DIR/sdl3-configure.log" >&2; die "SDL3 configure failed (log: $WORK_DIR/sdl3-configure.log)"; }
    # short summary: subsystems and the main backends SDL found
    sed -n '/^-- Subsystems:/,/^-- Options:/p' "$WORK_DIR/sdl3-configure.log" | grep -E 'ON|OFF' \
      | sed 's/^-- */    /' | tr -s ' ' | paste -sd' ' - | fold -s -w 100 | sed 's/^/    /' || true
    grep -E '^-- +SDL_(X11|WAYLAND|VULKAN|ALSA|PULSEAUDIO|PIPEWIRE|DBUS|LIBUDEV|KMSDRM|HIDAPI_LIBUSB) ' \
      "$WORK_DIR/sdl3-configure.log" | sed 's/^-- */    /' | tr -s ' ' | paste -sd' ' - | fold -s -w 100 | sed 's/^/    /' || true
    cmake --build "$builddir" -j "$JOBS" > "$WORK_DIR/sdl3-build.log" 2>&1 \
      || { tail -n 40 "$WORK_DIR/sdl3-build.log" >&2; die "SDL3 build failed (log: $WORK_DIR/sdl3-build.log)"; }
    cmake --install "$builddir" > "$WORK_DIR/sdl3-install.log" 2>&1 \
      || { tail -n 40 "$WORK_DIR/sdl3-install.log" >&2; die "SDL3 install failed"; }
    ldconfig
    note "SDL3 configure+build+install: $((SECONDS - t_sdl)) s with -j$JOBS"
    have=$(sdl3_installed_version)
    [ "$have" = "$SDL3_VERSION" ] || die "SDL3 install did not leave version $SDL3_VERSION in $PREFIX (found '$have')"
  fi
fi

# ------------------------------------------------------------ 4. imgui
if [ -n "$IMGUI_DIR" ]; then
  step "Dear ImGui ${IMGUI_SRCPKG_VERSION%+*} source into $IMGUI_DIR"
  idir="$IMGUI_DIR/imgui-${IMGUI_SRCPKG_VERSION%-*}"
  if [ -f "$idir/imgui.h" ]; then
    note "already there: $idir"
  else
    ensure_src_index imgui
    mkdir -p "$IMGUI_DIR"
    ( cd "$IMGUI_DIR" && apt-get source "imgui=$IMGUI_SRCPKG_VERSION" )
    [ -f "$idir/imgui.h" ] || die "imgui source not found at $idir"
    note "fetched: $idir"
  fi
fi

# ------------------------------------------------------------- 5. summary
step "check"
pcv() { pkg-config --modversion "$1" 2>/dev/null || echo "MISSING"; }
printf '    %-22s %s\n' \
  "g++" "$(g++ -dumpfullversion)" \
  "cmake" "$(cmake --version | head -n1 | awk '{print $3}')" \
  "sdl3 (pkg-config)" "$(pcv sdl3)" \
  "glslang" "$(glslangValidator --version 2>/dev/null | sed -n 's/^Glslang Version: *//p' | head -n1)" \
  "spirv-cross-c-shared" "$(pcv spirv-cross-c-shared)" \
  "nlohmann_json" "$(pcv nlohmann_json)" \
  "libcurl" "$(pcv libcurl)" \
  "openssl" "$(pcv openssl)" \
  "md4c" "$(pcv md4c)" \
  "qrcodegencpp" "$(pcv qrcodegencpp)" \
  "gtest" "$(pcv gtest)" \
  "vulkan" "$(pcv vulkan)" \
  "boost" "$(sed -n 's/^#define BOOST_LIB_VERSION "\(.*\)"/\1/p' /usr/include/boost/version.hpp)"
[ "$(pcv sdl3)" = "$SDL3_VERSION" ] || [ "$BUILD_SDL3" = 0 ] || die "pkg-config does not find sdl3 $SDL3_VERSION"
for f in /usr/share/vulkan/icd.d/lvp_icd.x86_64.json /usr/include/stb/stb_image_write.h /usr/include/tiny_gltf.h /usr/bin/xvfb-run; do
  [ -e "$f" ] || die "expected file missing: $f"
done
step "done in $((SECONDS - T0)) s"
note "headless run: VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json xvfb-run -a -s '-screen 0 1280x720x24' build/morvic"
