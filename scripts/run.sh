#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# `make run`: starts the program. On a machine without a display it says so and shows the
# command-line tool at work on the sample picture instead.
set -euo pipefail
build=${1:-build}
shift || true
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set): showing the command-line tool on the sample picture instead."
  exec bash scripts/run-sample.sh "$build"
fi
exec "$build/app/vantoria" "$@"
