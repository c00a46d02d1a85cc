#!/usr/bin/env bash
# Checks that vexil installs like any Linux tool: the manual page renders
# without a warning and carries the project's version, `cmake --install` puts
# the binary, the page and the licence in place, and the Debian package
# declares its version, architecture and dependencies, holds those files,
# passes lintian without an error or a warning, and runs from PATH once
# installed.
#
# Usage: package_test.sh lint|install|deb VEXIL BUILD_DIR SOURCE_DIR
# The deb check installs the package with dpkg when run as root on a machine
# that has no vexil of its own, and removes it again; otherwise it unpacks
# the package into a scratch root and runs it from there.
set -euo pipefail

mode=$1 vexil=$2 build=$3 source=$4
# The page as shipped: docs/vexil.1 with the version of project() put in.
page=$build/vexil.1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

scratch=$(mktemp -d)
installed_by_us=
cleanup() {
    if [ -n "$installed_by_us" ]; then
        dpkg -r vexil >/dev/null 2>&1 || echo "could not remove the vexil package" >&2
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
need() {
    command -v "$1" >/dev/null || fail "$1 is missing (scripts/deps.sh test installs it)"
}

# A tree with one match in each directory, so that the order of the listing
# is fixed: subdirectories first, a file line, a directory line, and a hidden
# read-only file.
make_fixture() {
    local f=$1
    mkdir -p "$f/SUB/inner/OLD.TXT"
    head -c 512 /dev/zero >"$f/SUB/readme.txt"
    printf 'x' >"$f/SUB/notes.doc"
    printf 'abc' >"$f/SUB/inner/OLD.TXT/.hidden.txt"
    chmod 0444 "$f/SUB/inner/OLD.TXT/.hidden.txt"
    # Times last: creating entries changes their directory's time.
    TZ=UTC touch -d '2020-03-05 09:07:41' "$f/SUB/readme.txt"
    TZ=UTC touch -d '2021-01-01 00:00:00' "$f/SUB/inner/OLD.TXT/.hidden.txt"
    TZ=UTC touch -d '2020-11-21 14:30:00' "$f/SUB/inner/OLD.TXT"
}

expected_listing() {
    printf ' .hidden.txt        3 RH A  1/01/2021  0:00 SUB\\inner\\OLD.TXT\\\r\n'
    printf '     OLD.TXT   Directory  21/11/2020 14:30 SUB\\inner\\\r\n'
    printf '  readme.txt      512    A  5/03/2020  9:07 SUB\\\r\n'
}

# Runs the vexil found in PATH on the fixture, away from any terminal (its
# console is then standard error), and checks the listing byte for byte,
# the count on the console and the exit status.
check_run_from_path() {
    local fixture=$scratch/fixture status=0
    make_fixture "$fixture"
    expected_listing >"$scratch/expected"
    (cd "$fixture" && TZ=UTC setsid -w vexil 'SUB\*.TXT') \
        </dev/null >"$scratch/listing" 2>"$scratch/console" || status=$?
    [ "$status" -eq 0 ] || fail "vexil exited with $status"
    cmp "$scratch/expected" "$scratch/listing" ||
        fail "listing differs: $(od -c "$scratch/listing" | head -20)"
    printf '\r\n3 file(s) found\r\n' | cmp - <(tail -c 19 "$scratch/console") ||
        fail "console does not end with the count: $(od -c "$scratch/console" | tail -5)"
}

check_lint() {
    need mandoc
    need groff
    [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no project version in $build/CMakeCache.txt"
    sed "s/@PROJECT_VERSION@/$version/" "$source/docs/vexil.1" | cmp - "$page" ||
        fail "$page is not docs/vexil.1 with version $version"
    grep -qx ".TH VEXIL 1 [0-9-]* \"vexil $version\" \"User Commands\"" "$page" ||
        fail "header of the shipped page: $(grep '^\.TH' "$page")"
    # The page as shipped, and as read from the source tree (man docs/vexil.1).
    local file out status
    for file in "$page" "$source/docs/vexil.1"; do
        status=0
        out=$(mandoc -Tlint -W all "$file" 2>&1) || status=$?
        [ "$status" -eq 0 ] && [ -z "$out" ] || fail "mandoc -Tlint $file ($status): $out"
        status=0
        out=$(groff -man -ww -z "$file" 2>&1) || status=$?
        [ "$status" -eq 0 ] && [ -z "$out" ] || fail "groff -man -ww -z $file ($status): $out"
    done
}

# The licence and the changelog where Debian keeps them, under PREFIX.
check_docs() { # PREFIX
    local doc=$1/share/doc/vexil
    cmp "$source/cmake/debian/copyright" "$doc/copyright" || fail "no copyright file in $doc"
    [ "$(gzip -dc "$doc/changelog.gz" | head -n 1)" = "vexil ($version) unstable; urgency=medium" ] ||
        fail "changelog does not begin with version $version: $(gzip -dc "$doc/changelog.gz" | head -n 1)"
}

check_install() {
    local prefix=$scratch/prefix
    cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
        fail "cmake --install: $(cat "$scratch/install.log")"
    [ -x "$prefix/bin/vexil" ] || fail "no executable $prefix/bin/vexil"
    cmp "$vexil" "$prefix/bin/vexil" || fail "installed binary is not the built one"
    local man=$prefix/share/man/man1/vexil.1.gz
    [ -f "$man" ] || fail "no manual page at $man"
    gzip -dc "$man" | cmp - "$page" || fail "installed manual page is not $page"
    check_docs "$prefix"
    PATH=$prefix/bin:$PATH check_run_from_path
    # The manifest takes all of it away again, the program's own folder too.
    xargs rm -d <"$build/install_manifest.txt" || fail "xargs rm -d < install_manifest.txt failed"
    local left
    left=$(find "$prefix" -mindepth 1 ! -type d -o -path "$prefix/share/doc/vexil")
    [ -z "$left" ] || fail "left after removal: $left"
}

check_deb() {
    need cpack
    need dpkg-deb
    need dpkg-shlibdeps
    need lintian
    cpack -G DEB -B "$scratch/pkg" --config "$build/CPackConfig.cmake" \
        >"$scratch/cpack.log" 2>&1 || fail "cpack: $(cat "$scratch/cpack.log")"
    ! grep -q -i warning "$scratch/cpack.log" || fail "cpack warned: $(cat "$scratch/cpack.log")"
    local debs=("$scratch"/pkg/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb: ${debs[*]}"
    local deb=${debs[0]}

    local arch
    arch=$(dpkg --print-architecture)
    [ "$(dpkg-deb -f "$deb" Package)" = vexil ] || fail "package name"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
        fail "version $(dpkg-deb -f "$deb" Version), not $version"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
        fail "architecture $(dpkg-deb -f "$deb" Architecture), not $arch"
    [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section"
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
    [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
    # Only dpkg-shlibdeps writes versioned library dependencies.
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ "$depends" =~ libc6\ \(\>=\ [0-9] ]] || fail "Depends lacks libc6: '$depends'"
    echo "Depends: $depends"

    dpkg-deb -c "$deb" >"$scratch/contents"
    grep -Eq ' \./usr/bin/vexil$' "$scratch/contents" || fail "no /usr/bin/vexil in the package"
    grep -Eq ' \./usr/share/man/man1/vexil\.1\.gz$' "$scratch/contents" ||
        fail "no manual page in the package"
    dpkg-deb -x "$deb" "$scratch/root"
    gzip -dc "$scratch/root/usr/share/man/man1/vexil.1.gz" | cmp - "$page" ||
        fail "packaged manual page is not $page"
    check_docs "$scratch/root/usr"

    # Any tag lintian shows by default is an error or a warning. It says
    # on standard error that it runs as root; nothing else may be there.
    local tags status=0
    tags=$(lintian "$deb" 2>&1) || status=$?
    tags=$(grep -v '^running with root privileges is not recommended!$' <<<"$tags" || true)
    [ "$status" -eq 0 ] && [ -z "$tags" ] || fail "lintian ($status): $tags"
    echo "lintian: no error or warning"

    # Install for real only where nothing of ours gets overwritten or removed.
    if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W vexil >/dev/null 2>&1 &&
        [ ! -e /usr/bin/vexil ]; then
        installed_by_us=yes
        dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$scratch/dpkg.log")"
        [ "$(PATH=/usr/bin:/bin command -v vexil)" = /usr/bin/vexil ] ||
            fail "vexil is not /usr/bin/vexil after dpkg -i"
        dpkg -L vexil | grep -qx /usr/share/man/man1/vexil.1.gz ||
            fail "dpkg -L does not list the manual page"
        PATH=/usr/bin:/bin check_run_from_path
        dpkg -r vexil >"$scratch/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$scratch/dpkg.log")"
        installed_by_us=
        [ ! -e /usr/bin/vexil ] || fail "/usr/bin/vexil left after dpkg -r"
        local state
        state=$(dpkg-query -W -f='${db:Status-Status}' vexil 2>/dev/null || true)
        [ -z "$state" ] || [ "$state" = not-installed ] || fail "package left as '$state'"
        echo "installed with dpkg -i, ran from PATH, removed"
    else
        PATH=$scratch/root/usr/bin:$PATH check_run_from_path
        echo "not installed here (not root, or vexil present): ran from the unpacked package"
    fi
}

case $mode in
    lint) check_lint ;;
    install) check_install ;;
    deb) check_deb ;;
    *) fail "unknown mode $mode" ;;
esac
echo "ok: $mode"
