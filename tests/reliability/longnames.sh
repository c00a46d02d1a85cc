# Names longer than 255 bytes, served by the tests' own FUSE file system
# (disk file systems stop at 255): names of 254, 300, 600 and 1,000 bytes,
# then a subdirectory and a file after them, each listed whole and walked;
# and a crafted 1,000-byte name whose bytes, read with a one-byte length,
# would pose as further entries running past the end of the directory's
# names (a heap overflow under the sanitizers). Skipped (77) where FUSE is
# missing or the mount fails.
source "$(dirname "$0")/lib.sh" "$@"

FUSEFS=$TOOLS/fusefs
[ -x "$FUSEFS" ] && [ -c /dev/fuse ] || { echo "skip: no fusefs or no /dev/fuse"; exit 77; }

name() { printf "$1%.0s" $(seq "$2"); } # CHARACTER COUNT
n254=$(name a 254); n300=$(name b 300); n600=$(name c 600); n1000=$(name d 1000)
# The crafted name. Read with its length cut to one byte (1,000 & 255 = 232),
# the name would end 232 bytes in, and what follows would be taken for
# entries: each a length byte, a kind byte and that many bytes of name. The
# chain runs 255 + 255 + 237 bytes through the name to a last "entry" of
# 255 bytes, a directory by its kind byte (4), that starts 12 bytes before
# the name's end and so reaches past the end of what the directory holds.
# Offsets below are from the name's start: the name sits 11 bytes into the
# directory's packed names (after "." and "..", 2 bytes ahead of itself).
# Kind 120 is an 'x', the byte all around.
x() { printf 'x%.0s' $(seq "$1"); }
crafted=$(x 233)$'\xff'$(x 257)$'\xff'$(x 257)$'\xed'$(x 239)$'\xff\x04'$(x 9)
[ "$(printf %s "$crafted" | wc -c)" -eq 1000 ] || { fail "the crafted name is ${#crafted} bytes"; finish; }

mkdir "$T/m" "$T/o"
# The crafted name's folder comes first, so that it is walked even where the
# long names after it end the reading of their folder.
entries=(d/t d/t/c "f/t/c/$crafted" "f/t/$n254" "f/t/$n300" "f/t/$n600" "d/t/$n1000"
         "f/t/$n1000/in1000.txt" d/t/sub f/t/sub/after.txt f/t/last.txt)
"$FUSEFS" "$T/m" "${entries[@]}" >"$T/o/fusefs.out" 2>"$T/o/fusefs.err" &
cleanup_pids+=($!)
for _ in $(seq 100); do
    grep -qx ready "$T/o/fusefs.out" 2>/dev/null && break
    kill -0 "${cleanup_pids[0]}" 2>/dev/null || break
    sleep 0.05
done
grep -qx ready "$T/o/fusefs.out" 2>/dev/null || { echo "skip: the FUSE mount failed: $(head -c 200 "$T/o/fusefs.err")"; exit 77; }
# The daemon is unmounted before the folder goes: SIGTERM, then wait.
unmount() { cd /; kill "${cleanup_pids[0]}" 2>/dev/null || true; wait "${cleanup_pids[0]}" 2>/dev/null || true; }
trap 'unmount; cleanup' EXIT

cd "$T/m"
expect_all t 't\' >"$T/o/expected"
for n in "$n254" "$n300" "$n600" "$n1000" in1000.txt after.txt last.txt "$crafted"; do
    grep -qaF -- "$n" "$T/o/expected" || fail "the fixture's expected listing lacks a name of ${#n} bytes"
done

run_vexil 't\*.*' >"$T/o/out" 2>"$T/o/err"
[ $status -eq 0 ] && pass "long names: status 0" || fail "long names: status $status"
check_same "names of 254 to 1,000 bytes listed whole, and every entry after them" "$T/o/expected" "$T/o/out"
count=$(grep -c $'\r$' "$T/o/expected")
ends_with_summary "$T/o/err" "$count" && pass "summary counts $count entries" \
    || fail "summary: $(tail -c 40 "$T/o/err" | cat -A)"

# A pattern that is not *.* has every name's key built: the matching reads
# each name to its end.
run_vexil 't\*.TXT' >"$T/o/txt" 2>"$T/o/txt.err"
grep -a '\.txt ' "$T/o/expected" >"$T/o/txt.expected"
[ $status -eq 0 ] && pass "*.TXT among long names: status 0" || fail "*.TXT among long names: status $status"
check_same "*.TXT among long names: the .txt files after the long names, in every folder" \
    "$T/o/txt.expected" "$T/o/txt"

# A sanitizer's report, should there be one, is in the console's bytes.
grep -a -A3 "ERROR: AddressSanitizer" "$T/o/err" >&2 || true
cd "$T"
finish
