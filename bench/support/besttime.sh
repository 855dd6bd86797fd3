# Timing helpers for the comparison scripts (sourced, not run).
#   now                      seconds since the epoch, with nanoseconds
#   calc EXPR                an awk expression's value
#   best VAR COMMAND...      runs COMMAND $runs times (output dropped; the
#                            array PREPARE, when set, runs before each) and
#                            stores the shortest time in seconds in VAR
# Bash's own clock: a date process around a command would add its start-up
# to every time, which is a tenth of a command of 15 ms.
now() { printf '%s\n' "$EPOCHREALTIME"; }
calc() { awk "BEGIN { print $1 }"; }
best() {
  local var=$1 best_time="" start end t
  shift
  for _ in $(seq "$runs"); do
    if [ "${#PREPARE[@]}" -gt 0 ]; then "${PREPARE[@]}"; fi
    start=$EPOCHREALTIME
    "$@" >/dev/null
    end=$EPOCHREALTIME
    t=$(calc "$end - $start")
    if [ -z "$best_time" ] || [ "$(calc "$t < $best_time")" = 1 ]; then best_time=$t; fi
  done
  printf -v "$var" '%s' "$best_time"
}
#   median VAR COMMAND...    the same with the median of the $runs times
median() {
  local var=$1 start end times=()
  shift
  for _ in $(seq "$runs"); do
    if [ "${#PREPARE[@]}" -gt 0 ]; then "${PREPARE[@]}"; fi
    start=$EPOCHREALTIME
    "$@" >/dev/null
    end=$EPOCHREALTIME
    times+=("$(calc "$end - $start")")
  done
  printf -v "$var" '%s' "$(printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }')"
}
#   maxrss VAR COMMAND...    runs COMMAND once and stores its peak resident
#                            memory in KiB (GNU time)
maxrss() {
  local var=$1
  shift
  printf -v "$var" '%s' "$(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1)"
}
