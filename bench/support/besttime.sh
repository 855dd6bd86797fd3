# Timing helpers for the comparison scripts (sourced, not run).
#   now                      seconds since the epoch, with nanoseconds
#   calc EXPR                an awk expression's value
#   best VAR COMMAND...      runs COMMAND $runs times (output dropped; the
#                            array PREPARE, when set, runs before each) and
#                            stores the shortest time in seconds in VAR
now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
best() {
  local var=$1 best_time="" start end t
  shift
  for _ in $(seq "$runs"); do
    if [ "${#PREPARE[@]}" -gt 0 ]; then "${PREPARE[@]}"; fi
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    t=$(calc "$end - $start")
    if [ -z "$best_time" ] || [ "$(calc "$t < $best_time")" = 1 ]; then best_time=$t; fi
  done
  printf -v "$var" '%s' "$best_time"
}
