#!/bin/bash
# bivhist-apply end to end: an image larger than its memory cap marked a band
# of rows at a time; each file that fails told by name while the others are
# done, with status 1; outputs never replaced without --force; a selection
# or a folder that is wrong ends it at once with status 2.
# APPLY MAKEVAST MAKEDEMO
set -u
apply="$1" makevast="$2" makedemo="$3"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; echo "--- stderr:"; cat "$dir/stderr" 2>/dev/null; exit 1; }
cd "$dir" || exit 1
"$makevast" vast.tif 8000 8000 2 || fail "cannot write the vast TIFF"
"$makedemo" demo.tif || fail "cannot write the demo TIFF"
head -c 3000 demo.tif > cut.tif
printf 'bivhist-selection 1\npair 0 1\nstroke 2 1\ndisc 0 0 1 1\nend\n' > all.sel

# 256 MB of samples under a cap of 600 MB of address space, of which the
# program and its libraries take some 200: read whole with its mask it does
# not fit, in bands it does.
# AddressSanitizer reserves terabytes of address space for its shadow, so a
# sanitized build cannot start under a cap at all: it runs the rest.
if [ "${BIVHIST_SANITIZED:-}" != 1 ]; then
  (ulimit -v 600000 && exec "$apply" all.sel vast.tif >out 2>stderr)
  [ $? -eq 0 ] || fail "the capped run failed"
  grep -q $'^vast.tif\tok\t2:64000000$' out || fail "capped summary: $(cat out)"
  grep -q 'rows 8000 of 8000' stderr || fail "the capped run did not read in bands"
  [ -s vast-marks.tif ] && [ -s vast-statistics.csv ] || fail "the capped run wrote no outputs"
  grep -q '^Red,\|^Green,' vast-statistics.csv || fail "statistics: $(head -3 vast-statistics.csv)"
  # Classified under the same cap: the class map and a band of rows.
  printf 'bivhist-signatures 1\nmethod maximum-likelihood\nreject 0.99\nchannels 2\nchannel 0\nchannel 1\nclasses 1\nclass 4\nmean 0 0\nrow 1 0\nrow 0 1\nend\n' > vast.sig
  (ulimit -v 600000 && exec "$apply" --classify vast.sig vast.tif >out 2>stderr)
  [ $? -eq 0 ] || fail "the capped classify failed"
  grep -q $'^vast.tif\tok\t\t4:64000000$' out || fail "capped classify summary: $(cat out)"
  grep -q 'rows 8000 of 8000' stderr && [ -s vast-classes.tif ] || fail "the capped classify did not run in bands"
fi

# A missing file and a cut one fail by name; the good one is done.
mkdir out1
"$apply" all.sel missing.tif cut.tif demo.tif -o out1 >out 2>stderr
[ $? -eq 1 ] || fail "status with failures: $?"
grep -q $'^missing.tif\tfailed\tcannot be opened' out || fail "missing: $(cat out)"
grep -q $'^cut.tif\tfailed\t' out || fail "cut: $(cat out)"
grep -q $'^demo.tif\tok\t' out || fail "demo: $(cat out)"
grep -q '^bivhist-apply: missing.tif: ' stderr || fail "no message for the missing file"
grep -q '\[3/3\] demo.tif' stderr || fail "no progress"
[ -s out1/demo-marks.tif ] && [ ! -e out1/cut-marks.tif ] || fail "outputs: $(ls out1)"

# Not over what is there, unless forced.
touch -d '2001-01-01' out1/demo-marks.tif
"$apply" all.sel demo.tif -o out1 >out 2>stderr
[ $? -eq 1 ] && grep -q -- '--force' out || fail "replaced without --force: $(cat out)"
[ "$(stat -c %Y out1/demo-marks.tif)" -lt 1000000000 ] || fail "the mask changed without --force"
"$apply" all.sel demo.tif -o out1 --force >out 2>stderr || fail "--force failed"
[ "$(stat -c %Y out1/demo-marks.tif)" -gt 1000000000 ] || fail "--force did not replace the mask"
# Two images of one name into one folder: the second would overwrite the first.
mkdir sub && cp demo.tif sub/demo.tif
"$apply" all.sel demo.tif sub/demo.tif -o out1 --force >out 2>stderr
[ $? -eq 1 ] && grep -q $'^sub/demo.tif\tfailed\tan earlier image' out || fail "same name: $(cat out)"
# And beside them, by two paths to one folder.
cp demo.tif sub/demo.png
(cd sub && "$apply" ../all.sel demo.tif ./demo.png --force >../out 2>../stderr)
[ $? -eq 1 ] && grep -q $'^./demo.png\tfailed\tan earlier image' out || fail "one folder by two paths: $(cat out)"

# Ended while its mask is being written: neither the mask nor the hidden
# file it is written into stays. The run is caught when that file appears;
# a run that ends before it is seen is tried again.
mkdir ended
caught=0
for try in 1 2 3 4 5; do
  "$apply" all.sel vast.tif -o ended --force >/dev/null 2>&1 &
  pid=$!
  until compgen -G 'ended/.vast-marks.tif.*' >/dev/null; do kill -0 $pid 2>/dev/null || break; done
  if kill -TERM $pid 2>/dev/null; then
    wait $pid
    [ $? -eq 143 ] || continue  # it had ended by itself
    caught=1
    [ -z "$(ls -A ended)" ] || fail "left after SIGTERM: $(ls -A ended)"
    break
  fi
  wait $pid
  rm -f ended/*
done
[ $caught -eq 1 ] || fail "no run was caught while writing its mask"

# Classified by signatures: with the selection, and without it, when the
# first file is not one; an image without a channel of them fails by name.
printf 'bivhist-signatures 1\nmethod minimum-distance\nreject none\nchannels 2\nchannel 0\nchannel 1\nclasses 2\nclass 1\nmean 0 0\nrow 1 0\nrow 0 1\nclass 3\nmean 255 255\nrow 1 0\nrow 0 1\nend\n' > two.sig
sed 's/^channel 1$/channel 1 thermal/' two.sig > thermal.sig
mkdir out2
"$apply" all.sel demo.tif -o out2 --classify two.sig >out 2>stderr || fail "classify with a selection: $(cat out)"
grep -q $'^demo.tif\tok\t0:106400\t[0-9: ]*3:[0-9]*$' out || fail "classify summary: $(cat out)"
[ -s out2/demo-marks.tif ] && [ -s out2/demo-classes.tif ] || fail "classify outputs: $(ls out2)"
"$apply" --classify two.sig demo.tif -o out2 >out 2>stderr
[ $? -eq 1 ] && grep -q -- "demo-classes.tif' exists; --force" out || fail "classes replaced without --force: $(cat out)"
rm out2/*
"$apply" --classify two.sig demo.tif -o out2 >out 2>stderr || fail "classify alone: $(cat stderr)"
grep -q $'^demo.tif\tok\t\t' out && [ -s out2/demo-classes.tif ] && [ ! -e out2/demo-marks.tif ] ||
  fail "classify alone wrote: $(cat out) $(ls out2)"
"$apply" all.sel demo.tif -o out2 --force --classify thermal.sig >out 2>stderr
[ $? -eq 1 ] && grep -q "no channel 'thermal'" out && [ ! -e out2/demo-marks.tif ] ||
  fail "a missing channel: $(cat out)"
sed 's/^row 0 1$/row 0 nan/' two.sig > nan.sig
"$apply" --classify nan.sig demo.tif >out 2>stderr
[ $? -eq 2 ] && grep -q "cannot read the signatures 'nan.sig': line 11: .*not a finite number" stderr ||
  fail "NaN signatures: $(cat stderr)"
"$apply" demo.tif --classify >out 2>stderr
[ $? -eq 2 ] && grep -q -- '--classify needs' stderr || fail "--classify without its file: $(cat stderr)"
"$apply" --version | grep -q '^bivhist-apply [0-9]' || fail "--version: $("$apply" --version)"

# What ends it at once.
printf 'bivhist-selection 9\nend\n' > later.sel
"$apply" later.sel demo.tif >out 2>stderr
[ $? -eq 2 ] && grep -q 'version 9' stderr || fail "a later version: $(cat stderr)"
"$apply" all.sel demo.tif -o nowhere >out 2>stderr
[ $? -eq 2 ] && grep -q "'nowhere' is not a folder" stderr || fail "no folder: $(cat stderr)"
"$apply" all.sel >out 2>stderr
[ $? -eq 2 ] && grep -q 'Usage' stderr || fail "no images: $(cat stderr)"
echo "bivhist-apply end to end: ok"
