# The host's own hostile trees: /proc (entries that vanish while read, link
# loops through every process's root and working directory, files that
# cannot be read), /sys and /dev, as root and as an unprivileged user. Each
# walk ends with status 0 and a summary that counts the lines listed.
source "$(dirname "$0")/lib.sh" "$@"

as_user_setup
cd "$T"
for who in self user; do
    for tree in proc sys dev; do
        [ -d "/$tree" ] || continue
        prefix=() vexil=$VEXIL
        [ $who = user ] && prefix=("${AS_USER[@]}") vexil=$USER_VEXIL
        status=0
        "${prefix[@]}" setsid -w "$vexil" "\\$tree\\*.*" >out 2>err || status=$?
        lines=$(wc -l <out)
        if [ $status -eq 0 ] && ends_with_summary err "$lines"; then
            pass "/$tree as $who: status 0, $lines entries listed and counted"
        else
            fail "/$tree as $who: status $status, $lines lines, console ends $(tail -c 60 err | cat -A)"
        fi
    done
done
finish
