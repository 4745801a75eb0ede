#!/bin/bash
# Each manual page shows what its program's --help prints: every character beyond ASCII there
# too, and no "??" where help2man could not read one.
#   man_pages_test.sh PROGRAM=PAGE.1.gz ...
set -u
status=0
for pair in "$@"; do
  program=${pair%%=*}
  page=${pair#*=}
  if [ ! -f "$page" ]; then
    echo "$page: not built (cmake --build build --target man_pages)"
    status=1
    continue
  fi
  text=$(zcat "$page")
  if grep -n '??' <<<"$text"; then
    echo "$page: '??' in place of characters --help prints"
    status=1
  fi
  while read -r chars; do
    [ -z "$chars" ] && continue
    if ! grep -qF -- "$chars" <<<"$text"; then
      echo "$page: lacks '$chars', which $(basename "$program") --help prints"
      status=1
    fi
  done < <("$program" --help | LC_ALL=C.UTF-8 grep -oP '[^\x00-\x7F]+' | sort -u)
done
exit $status
