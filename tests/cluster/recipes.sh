#!/usr/bin/env bash
# The README's recipes for a library on several machines, run as the README writes them (its paths
# below /srv/ moved into a folder of the test's): GNU parallel on this machine, and a Slurm array
# job on a one-node Slurm that the test brings up on the loopback (munged, slurmctld and slurmd,
# with a generated configuration). Each must end with the whole tree and exit 0, and the same
# recipe run again must skip every file. Where Slurm cannot start, the test says why and is
# skipped (exit 77), never passed.
#   recipes.sh parallel|slurm BINDIR README
set -euo pipefail

which=$1
bin=$(cd "$2" && pwd)
readme=$3
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

work=$(mktemp -d)
daemons=()
cleanup() {
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${daemons[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The recipe's lines: the indented block after the README's marker "<!-- recipe: NAME -->", with
# /srv/ moved below the test's folder.
recipe() {
  awk -v marker="<!-- recipe: $1 -->" '
    $0 == marker { inside = 1; next }
    inside && /^    / { print substr($0, 5); seen = 1; next }
    inside && seen && !/^    / { exit }' "$readme" | sed "s#/srv/#$work/srv/#g"
}
commands=$(recipe "$which")
[[ -n $commands ]] || fail "README.md has no recipe \"$which\""

# The library: 12 short WAVs in 3 folders, and a text file that is no audio.
music=$work/srv/music
mkdir -p "$music" "$work/srv/mp3" "$work/srv/shards"
for album in "Artist/Album 1" "Artist/Album 2" "Other/Live"; do
  mkdir -p "$music/$album"
  for track in 1 2 3 4; do
    sox -n -r 44100 -c 1 -b 16 "$music/$album/$track.wav" synth 0.3 sine $((track * 220))
  done
done
echo "track list" >"$music/Artist/Album 1/notes.txt"
expected=$(cd "$music" && find . -name '*.wav' | sed 's/\.wav$/.mp3/' | sort)

export PATH="$bin:$PATH" VELMO_REGISTRY="$work/registry.json"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

if [[ $which == slurm ]]; then
  [[ $(id -u) -eq 0 ]] || skip "a one-node Slurm is started as root here, and this is not root"
  for program in munged slurmctld slurmd sbatch sinfo; do
    command -v "$program" >/dev/null || skip "$program is not installed (Debian: slurm-wlm, munge)"
  done
  node=$(hostname -s)
  # Ports of this test's own, so that a Slurm already on the machine is left alone.
  base=$(( 20000 + RANDOM % 20000 ))
  mkdir -p "$work/munge" "$work/state" "$work/spool"
  chmod 700 "$work/munge"
  dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
  chmod 400 "$work/munge/munge.key"
  munged --force --socket="$work/munge/socket" --key-file="$work/munge/munge.key" \
    --log-file="$work/munge/log" --pid-file="$work/munge/pid" --seed-file="$work/munge/seed" ||
    skip "munged does not start: $(tail -3 "$work/munge/log" 2>/dev/null)"
  daemons+=("$(cat "$work/munge/pid")")
  cat >"$work/slurm.conf" <<CONF
ClusterName=velmotest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$base
SlurmdPort=$(( base + 1 ))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
# sbatch --wait polls every 2 s while MinJobAge stays below 6 s (its wait grows beyond MinJobAge/3).
MinJobAge=5
SlurmdTimeout=30
# Eight task slots whatever the machine has (config_overrides): the tasks are small, and the test
# waits for two rounds of them, not eight.
SlurmdParameters=config_overrides
NodeName=$node NodeAddr=127.0.0.1 CPUs=8 State=UNKNOWN
PartitionName=velmo Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$work/slurm.conf
  slurmctld -D -i >"$work/slurmctld.out" 2>&1 &
  daemons+=($!)
  slurmd -D -N "$node" >"$work/slurmd.out" 2>&1 &
  daemons+=($!)
  for ((i = 0; i < 200; i++)); do
    state=$(sinfo -h -N -o %T 2>/dev/null || true)
    [[ $state == idle* ]] && break
    sleep 0.1
  done
  [[ $state == idle* ]] ||
    skip "the one-node Slurm did not come up (node state \"$state\"): $(tail -3 "$work/slurmctld.log" "$work/slurmd.log" 2>/dev/null)"
fi
if [[ $which == parallel ]]; then
  command -v parallel >/dev/null || fail "GNU parallel is not installed"
  echo : >"$work/srv/hosts"  # this machine, without ssh
fi

for run in first again; do
  errors=$work/errors.$run
  SECONDS=0
  bash -euo pipefail -c "$commands" >"$work/out.$run" 2>"$errors" || fail "the $run run failed: $(cat "$errors")"
  if [[ $which == slurm ]]; then  # each task's standard error is in its log
    cat "$work"/srv/shards/log.* >>"$errors"
    rm -f "$work"/srv/shards/log.*
  fi
  made=$(cd "$work/srv/mp3" && find . -type f | sort)
  [[ $made == "$expected" ]] || fail "the $run run left the tree
$made
instead of
$expected"
  summaries=$(grep -E '^[0-9]+ encoded' "$errors" || true)
  [[ -n $summaries ]] || fail "the $run run printed no summary: $(cat "$errors")"
  if [[ $run == again ]] && grep -vqE '^0 encoded' <<<"$summaries"; then
    fail "the re-run encoded again: $summaries"
  fi
  echo "$run run: $(wc -l <<<"$summaries") processes in $SECONDS s"
  echo "$summaries"
done
echo "PASSED: the $which recipe made the whole tree, and its re-run skipped every file"
