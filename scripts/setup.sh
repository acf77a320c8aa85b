#!/usr/bin/env bash
# Installs everything Corvexa needs to build and test on Debian 12.
# Safe to run again: installed packages and the cached SDL3 build are skipped.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
deps_root=${CORVEXA_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/corvexa-deps}
jobs=$(nproc 2>/dev/null || echo 2)

packages=(
  build-essential cmake ninja-build pkg-config ccache dpkg-dev python3
  # links the sanitizer test programs several times faster than the default linker
  lld
  libfmt-dev libcli11-dev libutfcpp-dev libpng-dev libadplug-dev libbinio-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  # SDL's file and folder choosers on a desktop without a portal
  zenity
  # SDL3 build dependencies
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols
  libdecor-0-dev libasound2-dev libpulse-dev libdrm-dev libgbm-dev libegl-dev
  libgl-dev libgles-dev libudev-dev libdbus-1-dev
)

"$here/install-packages.sh" setup "${packages[@]}"

# The Debian mirror this machine already uses, read from its apt configuration.
debian_mirror() {
  local f uri suites
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=""; suites=""
    while IFS= read -r line || [ -n "$line" ]; do
      case "$line" in
        URIs:*) uri=$(echo "${line#URIs:}" | awk '{print $1}') ;;
        Suites:*) suites=${line#Suites:} ;;
        "") if [ -n "$uri" ] && echo "$suites" | grep -qw bookworm; then echo "$uri"; return 0; fi
            uri=""; suites="" ;;
      esac
    done < "$f"
    if [ -n "$uri" ] && echo "$suites" | grep -qw bookworm; then echo "$uri"; return 0; fi
  done
  if [ -f /etc/apt/sources.list ]; then
    uri=$(grep -E '^\s*deb(-src)?\s' /etc/apt/sources.list | grep -w bookworm | grep -v security |
          sed -E 's/\[[^]]*\]//' | awk '{print $2}' | head -n 1)
    if [ -n "$uri" ]; then echo "$uri"; return 0; fi
  fi
  return 1
}

sdl_prefix="$deps_root/sdl3"
stamp="$sdl_prefix/.complete"
if [ ! -f "$stamp" ]; then
  mirror=$(debian_mirror) || { echo "setup: no Debian mirror found in the apt configuration" >&2; exit 1; }
  work="$deps_root/src"
  apt_dir="$deps_root/apt"
  mkdir -p "$work" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
  cat > "$apt_dir/sources.list.d/next.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
            -o "Dir::State::status=/var/lib/dpkg/status" -o "APT::Sandbox::User=root")
  if ! ls -d "$work"/libsdl3-3.* "$work"/libsdl3-image-3.* >/dev/null 2>&1; then
    echo "setup: fetching SDL3 sources from $mirror"
    rm -rf "$work"/*
    apt-get -qq "${apt_opts[@]}" update
    (cd "$work" && apt-get -qq "${apt_opts[@]}" source libsdl3 libsdl3-image)
  fi

  sdl_src=$(find "$work" -maxdepth 1 -type d -name 'libsdl3-3.*' | head -n 1)
  img_src=$(find "$work" -maxdepth 1 -type d -name 'libsdl3-image-3.*' | head -n 1)
  [ -n "$sdl_src" ] && [ -n "$img_src" ] || { echo "setup: SDL3 sources not unpacked" >&2; exit 1; }

  # SDL 3.2 links its virtual joystick driver unconditionally, so the joystick
  # and HIDAPI subsystems stay on (without the controller drivers); the other
  # subsystems, video and audio back ends and renderers we never use are left
  # out. Kept: X11, Wayland, offscreen and dummy video, the software and GL renderers.
  cmake -S "$sdl_src" -B "$work/build-sdl" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$sdl_prefix" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF \
    -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_INSTALL_DOCS=OFF -DSDL_CAMERA=OFF -DSDL_HAPTIC=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_GPU=OFF -DSDL_VULKAN=OFF -DSDL_RENDER_GPU=OFF \
    -DSDL_RENDER_VULKAN=OFF -DSDL_KMSDRM=OFF -DSDL_RPI=OFF -DSDL_ROCKCHIP=OFF -DSDL_VIVANTE=OFF \
    -DSDL_OPENVR=OFF -DSDL_DISKAUDIO=OFF -DSDL_JACK=OFF -DSDL_SNDIO=OFF -DSDL_OSS=OFF \
    -DSDL_HIDAPI_JOYSTICK=OFF -DSDL_RPATH=ON
  cmake --build "$work/build-sdl" -j "$jobs"
  cmake --install "$work/build-sdl"

  cmake -S "$img_src" -B "$work/build-img" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$sdl_prefix" -DCMAKE_PREFIX_PATH="$sdl_prefix" \
    -DSDLIMAGE_VENDORED=OFF -DSDLIMAGE_DEPS_SHARED=OFF -DSDLIMAGE_SAMPLES=OFF -DSDLIMAGE_TESTS=OFF \
    -DSDLIMAGE_AVIF=OFF -DSDLIMAGE_BMP=OFF -DSDLIMAGE_GIF=OFF -DSDLIMAGE_JPG=OFF -DSDLIMAGE_JXL=OFF \
    -DSDLIMAGE_LBM=OFF -DSDLIMAGE_PCX=OFF -DSDLIMAGE_PNM=OFF -DSDLIMAGE_QOI=OFF -DSDLIMAGE_SVG=OFF \
    -DSDLIMAGE_TGA=OFF -DSDLIMAGE_TIF=OFF -DSDLIMAGE_WEBP=OFF -DSDLIMAGE_XCF=OFF -DSDLIMAGE_XPM=OFF \
    -DSDLIMAGE_XV=OFF -DSDLIMAGE_ANI=OFF -DSDLIMAGE_PNG=ON -DSDLIMAGE_BACKEND_STB=OFF
  cmake --build "$work/build-img" -j "$jobs"
  cmake --install "$work/build-img"

  rm -rf "$work"
  touch "$stamp"
fi
echo "setup: SDL3 ready in $sdl_prefix"
