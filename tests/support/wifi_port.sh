# Sourced by the headless test scripts that start the Wi-Fi transfer server.
# wifi_server_port LOG PID: prints the port the program PID writes to LOG
# that its server listens on, once it is there; prints nothing when the
# program ends first or a minute passes.
wifi_server_port() {
  local log="$1" pid="$2" port=""
  for _ in $(seq 600); do
    port="$(grep -o 'Wi-Fi transfer server listening on port [0-9]*' "$log" | grep -o '[0-9]*$' || true)"
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$port"
}
