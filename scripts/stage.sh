# Sourced by the scripts that run in stages: `stage NAME COMMAND...` runs the
# command and prints how long it took and the processor time it and its
# children used, so a slow run shows where its time went.

# Wall-clock seconds, then processor seconds of this shell and of the children it
# has waited for, user and system (utime + cutime, stime + cstime from /proc).
stage_clock() {
  awk -v hz="$(getconf CLK_TCK)" -v now="$(date +%s.%N)" \
    '{ printf "%s %.2f %.2f\n", now, ($14 + $16) / hz, ($15 + $17) / hz }' "/proc/$$/stat"
}

stage() {
  local name="$1"
  shift
  local before status=0
  before="$(stage_clock)"
  "$@" || status=$?
  echo "$before $(stage_clock)" | awk -v name="$name" '{
    user = $5 - $2; sys = $6 - $3
    printf "== stage %s: %.0f s wall, %.0f s CPU (user %.0f s, sys %.0f s)\n", name, $4 - $1, user + sys, user, sys
  }'
  return "$status"
}
