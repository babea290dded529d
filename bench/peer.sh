#!/bin/sh
# The timing peer of the renderer benchmark: another engine's timedemo of its
# own demo, run headless under Xvfb, reported as pixels per second so that it
# reads beside BM_RenderFrame's Mpixels_per_s. Only its timing output is read.
# Needs the Debian packages crispy-doom, freedoom and xvfb (`make bench`
# installs them when run as root); prints a note and succeeds without them.
set -u
WAD=/usr/share/games/doom/freedoom2.wad
BIN=/usr/games/crispy-doom
if [ ! -x "$BIN" ] || [ ! -f "$WAD" ] || ! command -v xvfb-run >/dev/null 2>&1; then
  echo "peer: crispy-doom, freedoom or xvfb missing; no peer figures"
  exit 0
fi
# Crispy Doom draws 640 x 400 (its doubled 320 x 200).
W=640
H=400
tmp=$(mktemp -d)
HOME=$tmp timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" \
  "$BIN" -iwad "$WAD" -timedemo demo1 -nosound -nomusic -nogui -window >"$tmp/out" 2>&1
line=$(grep -o 'timed [0-9]* gametics in [0-9]* realtics[^)]*)' "$tmp/out" | tail -1)
rm -rf "$tmp"
if [ -z "$line" ]; then
  echo "peer: no timing line from the timedemo"
  exit 0
fi
fps=$(echo "$line" | sed -n 's/.*(\([0-9.]*\) fps).*/\1/p')
echo "peer: $line"
awk -v fps="$fps" -v w=$W -v h=$H 'BEGIN { printf "peer: %.1f fps at %dx%d = %.1f Mpixels_per_s\n", fps, w, h, fps * w * h / 1e6 }'
