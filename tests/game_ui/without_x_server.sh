#!/bin/sh
# without_x_server.sh COMMAND [ARG]...
# Runs COMMAND with DISPLAY naming a display that no X server serves (a stale DISPLAY), with
# neither Wayland nor an SDL video driver named. The number is one with no socket, no lock file
# and no abstract socket on this machine.
set -u
n=999
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] ||
  grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; do
  n=$((n + 1))
done
exec env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$n" "$@"
