#!/usr/bin/env bash
# The layout check passes on the project's own src/, and fails on a copy of it into which one
# upward include (a record header that includes the session model) and one sideways loop
# (two folders of one floor that include each other) are planted.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
check="$top/scripts/check-layout"
"$check" "$top/src"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -r "$top/src" "$work/upward"
echo '#include "engine/CaptionModel.h"' >>"$work/upward/records/Lesson.h"
if out=$("$check" "$work/upward"); then
  echo "an upward include passed the check" >&2
  exit 1
fi
grep -q 'records/Lesson.h: records (floor 4) includes engine/CaptionModel.h' <<<"$out"

cp -r "$top/src" "$work/loop"
echo '#include "account/AccountAPI.h"' >>"$work/loop/display/LiveTranscript.h"
echo '#include "display/LiveTranscript.h"' >>"$work/loop/account/AccountAPI.h"
if out=$("$check" "$work/loop"); then
  echo "two folders that include each other passed the check" >&2
  exit 1
fi
grep -q 'account and display include each other' <<<"$out"
echo "layout check: ok"
