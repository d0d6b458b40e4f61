#!/usr/bin/env bash
# Builds the .deb from the existing build tree (cpack, no second build) and checks it: every
# installed file is in it, libpcap0.8 and Qt among its dependencies, what it recommends, its
# description, lintian (when installed) finds no error, every man page renders without a
# warning, the desktop entry's category, the completion offers what the commands take, the
# shipped example site plays, the programs unpacked from it run and refuse what they cannot do,
# the unpacked programs find the packaged /etc/orvane/link.conf before the one beside them, and
# orvane-setcap gives and takes the capabilities (as root). The installed programs are hardened
# (bound at start with read-only relocations, position-independent, stack canaries, fortified
# libc calls), and the source configures for a package without any test library.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
arch=$(dpkg --print-architecture)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    exit 1
}
deb="$scratch/out/orvane_${version}_${arch}.deb"
[ -f "$deb" ] || { ls -R "$scratch/out" >&2; fail "no $deb"; exit 1; }

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')
expected=(
    /usr/bin/orvane /usr/bin/orvane-config /usr/bin/orvane-sim /usr/sbin/orvane-setcap
    /etc/orvane/link.conf
    /usr/share/applications/orvane-config.desktop
    /usr/share/metainfo/orvane-config.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/orvane-config.svg
    /usr/share/man/man1/orvane.1.gz /usr/share/man/man1/orvane-config.1.gz
    /usr/share/man/man1/orvane-sim.1.gz /usr/share/man/man8/orvane-setcap.8.gz
    /usr/share/bash-completion/completions/orvane
    /usr/share/doc/orvane/guide.md /usr/share/doc/orvane/copyright
    /usr/share/doc/orvane/changelog.gz /usr/share/doc/orvane/images/window-network-selected.png
    /usr/share/orvane/sites/example.json
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/orvane-config.png")
done
for file in "${expected[@]}"; do
    grep -qx -- "$file" <<<"$contents" || fail "$file is not in the package"
done

dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/orvane/link.conf ||
    fail "/etc/orvane/link.conf is not a conffile"
depends=$(dpkg-deb --field "$deb" Depends)
for dependency in libpcap0.8 libqt6svg6 adwaita-icon-theme libqt6widgets6 libssl3; do
    grep -q "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
[ "$(dpkg-deb --field "$deb" Section)" = net ] || fail "section is not net"
recommends=$(dpkg-deb --field "$deb" Recommends)
for recommended in libcap2-bin bash-completion; do
    grep -q "$recommended" <<<"$recommends" || fail "Recommends lacks $recommended: $recommends"
done
# The long description: the summary, then its lines as written, none starting with a list
# separator.
description=$(dpkg-deb --field "$deb" Description)
[ "$(head -1 <<<"$description")" = "find, configure and troubleshoot access-control terminals" ] ||
    fail "description summary: $(head -1 <<<"$description")"
grep -q '^ *;' <<<"$description" && fail "description lines start with ';': $description"
grep -qx ' Orvane Config finds the access-control terminals of a network segment,' \
    <<<"$description" || fail "description: $description"

if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
    if grep -q '^E:' "$scratch/lintian.log"; then
        cat "$scratch/lintian.log" >&2
        fail "lintian reports errors"
    fi
else
    echo "lintian not installed: skipped"
fi

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for page in "$root"/usr/share/man/man*/*.gz; do
    warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
    if command -v man >/dev/null; then
        warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man -l $page: $warnings"
    fi
done
bash -n "$root/usr/share/bash-completion/completions/orvane" || fail "completion syntax"
command -v appstreamcli >/dev/null &&
    { appstreamcli validate --no-net "$root/usr/share/metainfo/orvane-config.metainfo.xml" \
        >"$scratch/appstream.log" 2>&1 || { cat "$scratch/appstream.log" >&2; fail "metainfo"; }; }
command -v desktop-file-validate >/dev/null &&
    { desktop-file-validate "$root/usr/share/applications/orvane-config.desktop" ||
        fail "desktop entry"; }
# Menus file an entry under each main category it names: one, so it shows once.
main_categories=$(grep '^Categories=' "$root/usr/share/applications/orvane-config.desktop" |
    cut -d= -f2 | tr ';' '\n' | grep -cxE \
    'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' ||
    true)
[ "$main_categories" -eq 1 ] || fail "the desktop entry names $main_categories main categories"

# The completion as bash runs it: what it offers for a command line typed up to its last word
# (the word being completed, possibly empty).
completion="$root/usr/share/bash-completion/completions/orvane"
completes() {
    bash -c '. "$1" && shift && COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) && _orvane &&
        echo "${COMPREPLY[*]}"' sh "$completion" "$@"
}
expect_completion() {
    local want=$1 got
    shift
    got=$(completes "$@") || fail "completion of '$*' failed"
    [ "$got" = "$want" ] || fail "completion of '$*': '$got', expected '$want'"
}
expect_completion "read show" orvane log ""
expect_completion "read" orvane --local 198.18.0.1 log r
expect_completion "scan set-485-test" orvane image s
expect_completion "door" orvane log read 540100123 --category d
expect_completion "minimal normal full extreme" orvane test 540100123 --level ""
expect_completion "on off" orvane set 540100123 --dhcp ""
expect_completion "off" orvane set 540100123 --server of
expect_completion "--passes" orvane detect --p
expect_completion "--dhcp" orvane apply-others 540100123 --dh

for program in orvane orvane-config orvane-sim; do
    out=$("$root/usr/bin/$program" --version) || fail "$program --version failed"
    [ "$out" = "$program $version" ] || fail "$program --version: '$out'"
done

# The shipped example site is one the unpacked simulator plays.
"$root/usr/bin/orvane-sim" --link-config "$root/etc/orvane/link.conf" \
    --site "$root/usr/share/orvane/sites/example.json" --plan >"$scratch/plan.txt" 2>&1 ||
    fail "orvane-sim refuses the shipped site: $(cat "$scratch/plan.txt")"

# orvane-config without any display, and with an option it does not know: one line each, no
# abort.
no_display="orvane-config needs a graphical session (DISPLAY or WAYLAND_DISPLAY); use 'orvane' on a console"
status=0
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/orvane-config" 2>&1) ||
    status=$?
if [ "$status" -ne 1 ] || [ "$out" != "$no_display" ]; then
    fail "orvane-config without a display: status $status, '$out'"
fi
status=0
out=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/orvane-config" --no-such-option 2>&1) || status=$?
if [ "$status" -ne 2 ] || [ "$(wc -l <<<"$out")" -ne 1 ]; then
    fail "orvane-config --no-such-option: status $status, '$out'"
fi

# orvane-setcap run by an ordinary user refuses before it touches anything.
setcap_script="$root/usr/sbin/orvane-setcap"
status=0
if [ "$(id -u)" -eq 0 ]; then
    out=$(setpriv --reuid=65534 --regid=65534 --clear-groups sh -s <"$setcap_script" 2>&1) ||
        status=$?
else
    out=$("$setcap_script" 2>&1) || status=$?
fi
if [ "$status" -ne 1 ] || [ "$out" != "orvane-setcap must be run as root" ]; then
    fail "orvane-setcap as a user: status $status, '$out'"
fi

# Hardening, read from the stripped binaries as installed: the dynamic section and the
# dynamic symbols survive stripping.
for program in orvane orvane-config orvane-sim; do
    binary="$root/usr/bin/$program"
    dynamic=$(readelf -d "$binary")
    grep -Eq '\(FLAGS\).*BIND_NOW' <<<"$dynamic" || fail "$program is not bound at start (BIND_NOW)"
    grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic" || fail "$program is not position-independent"
    grep -q GNU_RELRO <<<"$(readelf -lW "$binary")" || fail "$program has no read-only relocations"
    symbols=$(nm -D "$binary")
    grep -Eq ' U __stack_chk_fail(@|$)' <<<"$symbols" || fail "$program has no stack protector"
    # __memcpy_chk, __fprintf_chk, ... (__stack_chk_fail is not one of them).
    grep -Eq ' U __[a-z0-9_]+_chk(@|$)' <<<"$symbols" ||
        fail "$program calls no fortified libc function"
done

# A package build needs none of the tests' libraries: the source configures with the tests and
# benchmarks off while GoogleTest, Google Benchmark and Qt Test cannot be found.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if ! cmake -S "$source_dir" -B "$scratch/package-build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON \
    >"$scratch/configure.log" 2>&1; then
    cat "$scratch/configure.log" >&2
    fail "the source does not configure without the test libraries"
fi

# The settings lookup of the unpacked program, with no user file: an empty home.
export HOME="$scratch/home" XDG_CONFIG_HOME=
unset ORVANE_LINK_CONFIG
mkdir -p "$HOME"
orvane=("$root/usr/bin/orvane")
echo "udp_passphrase = short" >"$root/usr/bin/link.conf"
if [ ! -e /etc/orvane/link.conf ]; then
    # No administrator's file here: the one beside the program (a bad one, named in the error).
    out=$("${orvane[@]}" list 2>&1) && fail "a bad link.conf beside the program was accepted"
    grep -q "^$root/usr/bin/link.conf:1:" <<<"$out" || fail "beside the program: $out"
fi
# The packaged /etc/orvane/link.conf, seen through an overlay of /etc in a mount namespace of
# its own, goes before the bad file beside the program.
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
    out=$(unshare -m --propagation private sh -c \
        'mount -t overlay overlay -o lowerdir="$1/etc:/etc" /etc && shift && "$@" list' \
        sh "$root" "${orvane[@]}" 2>&1) || fail "with the packaged /etc/orvane/link.conf: $out"
    sed -i 's/^key_filler.*/key_filler = 12/' "$root/etc/orvane/link.conf"
    out=$(unshare -m --propagation private sh -c \
        'mount -t overlay overlay -o lowerdir="$1/etc:/etc" /etc && shift && "$@" list' \
        sh "$root" "${orvane[@]}" 2>&1) && fail "a bad /etc/orvane/link.conf was accepted"
    grep -q "^/etc/orvane/link.conf:" <<<"$out" || fail "/etc/orvane/link.conf not used: $out"
else
    echo "not root: the /etc lookup of the unpacked program is not checked"
fi

# orvane-setcap on the unpacked programs, then orvane-config started by an ordinary user with a
# plugin folder of that user's choosing: a program holding capabilities must not load from it.
if [ "$(id -u)" -eq 0 ] && command -v setcap >/dev/null && command -v setpriv >/dev/null &&
    ORVANE_SETCAP_BINDIR="$root/usr/bin" "$root/usr/sbin/orvane-setcap" >"$scratch/setcap.log"; then
    grep -q "cap_net_raw,cap_net_admin+ep $root/usr/bin/orvane-config" "$scratch/setcap.log" ||
        fail "orvane-setcap: $(cat "$scratch/setcap.log")"
    chmod 755 "$scratch"
    mkdir -p "$scratch/plugins/platforms"
    # The window stays open: timeout ends it once the start has been seen.
    timeout 10 setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$scratch" \
        QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$scratch/plugins" \
        "$root/usr/bin/orvane-config" >/dev/null 2>"$scratch/app.log" || true
    grep -q "QT_PLUGIN_PATH ignored" "$scratch/app.log" ||
        fail "orvane-config with capabilities took QT_PLUGIN_PATH: $(head -3 "$scratch/app.log")"
    ORVANE_SETCAP_BINDIR="$root/usr/bin" "$root/usr/sbin/orvane-setcap" --remove >/dev/null ||
        fail "orvane-setcap --remove"
    [ -z "$(getcap "$root/usr/bin/orvane-config")" ] || fail "capabilities left after --remove"
else
    echo "not root or no file capabilities here: orvane-setcap is not checked"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) checked"
