# Sourced by test scripts: start_fake_cloud COMMAND ROOT LOG starts the fake
# cloud (COMMAND: its program or scripts/tools/fake-cloud) on a free port with
# its files under ROOT and its output in LOG, and waits until it answers. It
# sets fake_cloud_pid and fake_cloud_base (http://127.0.0.1:PORT); it returns
# 1 when no try answered. A port taken by another program ends the try, and a
# loaded machine (or a script building the program first) only makes the wait
# longer.
start_fake_cloud() {
  local command="$1" root="$2" log="$3" port
  fake_cloud_pid="" fake_cloud_base=""
  for _ in 1 2 3 4 5; do
    port=$((20000 + (RANDOM % 20000)))
    "$command" --port "$port" --root "$root" > "$log" 2>&1 &
    fake_cloud_pid=$!
    for _ in $(seq 3000); do
      if curl -s -o /dev/null "http://127.0.0.1:$port/"; then
        fake_cloud_base="http://127.0.0.1:$port"
        return 0
      fi
      kill -0 "$fake_cloud_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$fake_cloud_pid" 2>/dev/null || true
    wait "$fake_cloud_pid" 2>/dev/null || true
    fake_cloud_pid=""
  done
  return 1
}
