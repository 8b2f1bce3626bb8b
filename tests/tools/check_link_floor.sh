#!/bin/sh
# Fails when the program named by $1 needs a shared library a non-drawing tool must not load, or
# one matching the extended pattern $2 when given.
set -eu
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
pattern=${2:-'libQt6(Gui|Widgets|DBus)|libfluidsynth|libasound|libtiff|libgs'}
bad=$(printf '%s\n' "$needed" | grep -E "$pattern" || true)
if [ -n "$bad" ]; then
    echo "$1 needs shared libraries it must not load:" >&2
    printf '  %s\n' $bad >&2
    exit 1
fi
