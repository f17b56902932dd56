#!/usr/bin/env bash
# The road on the iPhone and on the iPad, one after the other.
# Usage: run_both.sh LUMADOC FAKE_CLOUD IMAGE_CHECK REFERENCE_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for device in iphone ipad; do
  bash "$here/road.sh" "$device" "$@"
done
