#!/usr/bin/env bash
# Installs a build into a scratch prefix and builds its Debian package, then checks them as a desktop
# and dpkg see them: exactly the expected files are installed, the launcher and the AppStream data
# validate, the package holds what the launcher names and depends on the libraries the program links,
# and the installed and the packaged (stripped) program both run.
# Usage: install_and_package.sh CMAKE CPACK BUILD_DIR VERSION
# Ends with 77 (reported by CTest as skipped) when a tool it needs is missing; scripts/setup installs them.
set -euo pipefail
cmake=$1 cpack=$2 build=$3 version=$4

for tool in desktop-file-validate appstreamcli dpkg dpkg-deb dpkg-shlibdeps lintian man; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup installs it)"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

app_id=io.github.tunsel.Tunsel
sizes=(16 22 24 32 48 64 128 256)
expected=(bin/tunsel libexec/tunsel/tunsel-tags share/applications/tunsel.desktop "share/metainfo/$app_id.metainfo.xml"
  share/icons/hicolor/scalable/apps/tunsel.svg share/man/man1/tunsel.1.gz
  share/doc/tunsel/copyright share/doc/tunsel/changelog.gz)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/tunsel.png"); done

# The width and height a PNG's header gives, as "WxH".
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'; }

# Checks that a tree holds exactly the expected files, each icon the size its folder says.
check_tree() {
  local tree=$1 what=$2 listed
  listed=$(cd "$tree" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  if [ "$listed" != "$(printf '%s\n' "${expected[@]}" | sort)" ]; then
    fail "$what does not hold exactly the expected files:"
    diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$listed") || true
  fi
  [ -x "$tree/bin/tunsel" ] || fail "$what: bin/tunsel is not executable"
  # The tag reader, where the player looks for it from its own folder.
  [ -x "$tree/libexec/tunsel/tunsel-tags" ] || fail "$what: libexec/tunsel/tunsel-tags is not executable"
  local size
  for size in "${sizes[@]}"; do
    local png="$tree/share/icons/hicolor/${size}x${size}/apps/tunsel.png"
    [ -f "$png" ] && [ "$(png_size "$png")" != "${size}x${size}" ] && fail "$what: $png is $(png_size "$png")"
  done
  return 0
}

# The program answers --version before it needs a display or a running copy.
check_runs() {
  local binary=$1 out
  out=$("$binary" --version 2>&1) || fail "$binary --version ended with $?: $out"
  [ "$out" = "tunsel $version" ] || fail "$binary --version printed '$out', not 'tunsel $version'"
}

# cmake --install into a prefix; DESTDIR from the caller would put it elsewhere.
prefix=$scratch/prefix
if ! env -u DESTDIR "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  fail "cmake --install failed"
  exit 1
fi
check_tree "$prefix" "the install"
check_runs "$prefix/bin/tunsel"

# The validators print warnings and hints without failing, so any output counts as a failure.
out=$(desktop-file-validate "$prefix/share/applications/tunsel.desktop" 2>&1) || fail "desktop-file-validate failed"
[ -z "$out" ] || fail "desktop-file-validate: $out"
# validate-tree also checks that the launchable the metainfo names is installed beside it.
appstreamcli validate-tree --no-net --strict "$prefix" >"$scratch/appstream.log" 2>&1 ||
  { cat "$scratch/appstream.log"; fail "appstreamcli validate-tree found issues"; }

# The Debian package, built into the scratch folder.
if ! "$cpack" -G DEB -B "$scratch/deb" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fail "cpack -G DEB failed"
  exit 1
fi
deb=$scratch/deb/tunsel_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  ls "$scratch/deb"
  fail "no $(basename "$deb")"
  exit 1
fi
for field in Package=tunsel Version="$version" Section=sound; do
  value=$(dpkg-deb -f "$deb" "${field%%=*}")
  [ "$value" = "${field#*=}" ] || fail "the package's ${field%%=*} is '$value', not '${field#*=}'"
done

root=$scratch/root
dpkg -x "$deb" "$root"
check_tree "$root/usr" "the package's /usr"
[ -z "$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "the package installs outside /usr"
check_runs "$root/usr/bin/tunsel"

# What the installed launcher names, looked up where the package puts it.
desktop=$root/usr/share/applications/tunsel.desktop
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
if [ -z "$exec_name" ] || [ ! -x "$root/usr/bin/$exec_name" ]; then
  fail "the launcher runs '$exec_name', which is not in /usr/bin"
fi
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the launcher's icon '$icon' has no scalable SVG"
for size in "${sizes[@]}"; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "the launcher's icon '$icon' has no ${size}px PNG"
done

# The dependencies: package names, without versions or alternatives.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(echo "$depends" | tr ',|' '\n' | sed 's/(.*)//; s/[[:space:]]//g')
for wanted in 'libqt6widgets6' 'libqt6svg6' 'libmpg123-0' 'libflac[0-9]+' 'libsoxr0' 'libsdl2-2\.0-0' 'libpulse0' 'libtag1v5(-vanilla)?'; do
  grep -Eqx "$wanted" <<<"$names" || fail "the package does not depend on $wanted: Depends: $depends"
done

# What a distribution asks of a package: no error and no warning from lintian.
lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) ||
  fail "lintian: $lintian_out"
[ -z "$(grep -E '^[EW]: ' <<<"$lintian_out")" ] || fail "lintian: $lintian_out"

# The manual page reads without a warning from the formatter.
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/tunsel.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "man: $man_warnings"

[ "$failures" -eq 0 ] || exit 1
echo "installed $(printf '%s\n' "${expected[@]}" | wc -l) files; $(basename "$deb"), Depends: $depends"
