# shellcheck shell=bash
# Sourced by the run command and the console benchmark.
#   zobrin_console_wait LOG PID KEYFILE [SECONDS]
# Prints the console's port once the program PID has written its line
# "console port N" to LOG and the console answers /getVersion with the key
# that the program wrote to KEYFILE (its --console-key-file); the console
# task starts right after that line, so the line alone is not enough.
# Fails, telling why and showing the log, when the program ends first or
# SECONDS (60 by default) go by.
zobrin_console_wait() {
  local log=$1 pid=$2 keyfile=$3 seconds=${4:-60} port="" end
  end=$((SECONDS + seconds))
  while :; do
    [ -n "$port" ] || port=$(sed -n 's/^console port \([0-9]*\).*/\1/p' "$log" | head -n 1)
    if [ -n "$port" ] && [ -s "$keyfile" ] && curl -sf -o /dev/null --max-time 10 \
      -H 'X-Requested-With: XMLHttpRequest' -H "X-Zobrin-Key: $(cat "$keyfile")" \
      "http://127.0.0.1:$port/getVersion"; then
      echo "$port"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the program ended before its console answered; its output:" >&2
      break
    fi
    if [ "$SECONDS" -ge "$end" ]; then
      if [ -z "$port" ]; then
        echo "no console port line in $seconds s; the program's output:" >&2
      else
        echo "the console on port $port did not answer in $seconds s; the program's output:" >&2
      fi
      break
    fi
    sleep 0.1
  done
  cat "$log" >&2
  return 1
}
