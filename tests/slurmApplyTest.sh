#!/bin/bash
# tools/slurm-apply on a Slurm of its own: munged, slurmctld and slurmd
# started here on loopback, with a key, a configuration, state folders and
# ports of this test's own, and stopped by their process ids. Twenty images,
# one of them cut short, in tasks of three: every mask and statistics file
# is the one bivhist-apply makes in this process, the cut image fails its
# task's line while the rest are done, and the summary says so. Skipped
# (status 77) where it cannot run: not root, or the daemons not installed.
# SLURMAPPLY APPLY MAKEDEMO MAKEGEOTIFF
set -u
slurmapply=$(realpath "$1") apply=$(realpath "$2") makedemo="$3" makegeotiff="$4"
skip() { echo "SKIPPED: $*"; exit 77; }
# What is refused before any daemon is asked: an option without its value,
# and two images whose outputs share a name.
early=$(mktemp -d)
printf 'bivhist-selection 1\nend\n' > "$early/s.sel"
printf 'a/scene.tif\nb/scene.png\n' > "$early/list"
timeout 20 "$slurmapply" "$early/s.sel" "$early/list" "$early/out" --chunk 2>"$early/err"
[ $? -eq 2 ] && grep -q -- '--chunk needs a value' "$early/err" || { echo "FAIL: --chunk alone: $(cat "$early/err")"; exit 1; }
PATH=$(dirname "$apply"):$PATH timeout 20 "$slurmapply" "$early/s.sel" "$early/list" "$early/out" 2>"$early/err"
[ $? -eq 2 ] && grep -q 'would write the same outputs.*scene' "$early/err" || { echo "FAIL: one name twice: $(cat "$early/err")"; exit 1; }
rm -rf "$early"
[ "$(id -u)" -eq 0 ] || skip "Slurm's daemons run as root here, and this is not root"
for d in munged slurmctld slurmd sbatch sinfo squeue; do
  command -v $d >/dev/null || skip "$d is not installed (Debian: slurmctld slurmd slurm-client munge)"
done
dir=$(mktemp -d)
pids=()
stop() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null
  done
  rm -rf "$dir"
}
trap stop EXIT
fail() {
  echo "FAIL: $*"
  for f in "$dir"/log/*.log; do echo "--- $f"; tail -20 "$f"; done
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
await() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  local p
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    # A daemon that ended will not bring it about.
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null || return 1; done
    sleep 0.2
  done
}
freePort() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Folders whose names a shell would take apart: a space, quotes, a
# backslash that awk would read as an escape, a dollar and backquotes.
images="$dir/my images 'q\\t"
out="$dir/out \"\$(touch gotcha)\` x"
mkdir -p "$dir"/{log,state,spool,munge,here} "$images" "$out"
chmod 700 "$dir/munge"
head -c 1024 /dev/urandom > "$dir/munge/munge.key"
chmod 400 "$dir/munge/munge.key"
munged -F -f --key-file="$dir/munge/munge.key" --socket="$dir/munge/munge.sock" \
  --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
  --seed-file="$dir/munge/munged.seed" 2>"$dir/log/munged-stderr.log" &
pids+=($!)
await 20 test -S "$dir/munge/munge.sock" || skip "munged did not start: $(cat "$dir/log/munged-stderr.log")"

ctld=$(freePort) slurmd=$(freePort)
[ "$ctld" != "$slurmd" ] || slurmd=$(freePort)
cat > "$dir/slurm.conf" <<CONF
ClusterName=bivhisttest
SlurmctldHost=$(hostname -s)(127.0.0.1)
MailProg=/bin/true
SlurmctldPort=$ctld
SlurmdPort=$slurmd
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.sock
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
# Eight slots whatever the machine has, so that the tasks start in one
# pass of the scheduler and share what cores there are.
SlurmdParameters=config_overrides
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=bivhistnode NodeHostname=localhost NodeAddr=127.0.0.1 CPUs=8 State=UNKNOWN
PartitionName=test Nodes=bivhistnode Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$dir/slurm.conf"
slurmctld -D -i -f "$SLURM_CONF" >"$dir/log/slurmctld-stderr.log" 2>&1 &
pids+=($!)
slurmd -D -N bivhistnode -f "$SLURM_CONF" >"$dir/log/slurmd-stderr.log" 2>&1 &
pids+=($!)
idle() { sinfo -h -n bivhistnode -o %T | grep -qx idle; }
await 60 idle || fail "the node did not come up idle: $(sinfo 2>&1)"

cd "$images" || exit 1
for k in $(seq -w 1 19); do
  if [ $((10#$k % 3)) -eq 0 ]; then "$makegeotiff" "scene$k.tif" >/dev/null || fail "make_geotiff"
  else "$makedemo" "scene$k.tif" >/dev/null || fail "make_demo_tiff"; fi
done
head -c 4000 scene01.tif > scene20.tif
ls "$images"/scene*.tif > "$dir/list"
printf 'bivhist-selection 1\npair 0 1\nstroke 2 2\ndisc 100 100 60 60\ndisc 50 200 30 30\nstroke 56 1\ndisc 110 110 10 10\nend\n' > "$dir/s.sel"

"$slurmapply" "$dir/s.sel" "$dir/list" "$out" --chunk 3 --apply "$apply" >"$dir/log/slurm-apply.log" 2>&1
status=$?
[ $status -eq 1 ] || fail "status $status with a corrupt image (log: $(cat "$dir/log/slurm-apply.log"))"
summary="$out/summary.tsv"
[ "$(wc -l < "$summary")" -eq 20 ] || fail "summary of $(wc -l < "$summary") lines: $(cat "$summary")"
grep -q $'/scene20.tif\tfailed\t' "$summary" || fail "the cut image: $(grep scene20 "$summary")"
[ "$(grep -c $'\tok\t' "$summary")" -eq 19 ] || fail "not 19 done: $(cat "$summary")"
await 30 test -z "$(squeue -h)" || fail "the queue did not empty: $(squeue)"

# The same images here, in this process's own run.
(cd "$images" && "$apply" "$dir/s.sel" "$images"/scene*.tif -o "$dir/here" >"$dir/here.tsv" 2>/dev/null)
for k in $(seq -w 1 19); do
  cmp -s "$out/scene$k-marks.tif" "$dir/here/scene$k-marks.tif" || fail "scene$k's mask differs"
  cmp -s "$out/scene$k-statistics.csv" "$dir/here/scene$k-statistics.csv" || fail "scene$k's statistics differ"
done
diff <(sort "$summary") <(sort "$dir/here.tsv") >/dev/null || fail "the summary differs: $(diff <(sort "$summary") <(sort "$dir/here.tsv"))"
[ ! -e "$dir/gotcha" ] && [ ! -e "$out/gotcha" ] && [ ! -e "$images/gotcha" ] || fail "a folder's name was run as a command"

# Classified too: the signatures go to each task, and each class map is the
# one this process's own run writes.
printf 'bivhist-signatures 1\nmethod minimum-distance\nreject none\nchannels 2\nchannel 0\nchannel 1\nclasses 2\nclass 1\nmean 50 50\nrow 1 0\nrow 0 1\nclass 3\nmean 200 200\nrow 1 0\nrow 0 1\nend\n' > "$dir/s.sig"
head -3 "$dir/list" > "$dir/three"
"$slurmapply" "$dir/s.sel" "$dir/three" "$out/classified" --chunk 3 --classify "$dir/s.sig" --apply "$apply" \
  >"$dir/log/slurm-classify.log" 2>&1 || fail "classified run: $(cat "$dir/log/slurm-classify.log")"
mapfile -t three < "$dir/three"
(cd "$images" && "$apply" "$dir/s.sel" "${three[@]}" --classify "$dir/s.sig" -o "$dir/here" --force >"$dir/here3.tsv" 2>/dev/null)
for image in "${three[@]}"; do
  name=$(basename "$image" .tif)
  cmp -s "$out/classified/$name-classes.tif" "$dir/here/$name-classes.tif" || fail "$name's class map differs"
done
diff <(sort "$out/classified/summary.tsv") <(sort "$dir/here3.tsv") >/dev/null ||
  fail "the classified summary differs: $(cat "$out/classified/summary.tsv")"
echo "slurm-apply on a Slurm of its own: ok"
