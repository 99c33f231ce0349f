#!/bin/sh
# Usage: train.sh QUAZELLE DIR
# Runs the training programs with an interpreter built with QZ_PGO=generate,
# which counts into DIR what the runs do: the programs beside this script,
# which do the everyday work of beginners' programs in bulk, and every golden
# script, which reaches the rest of the language. Nothing is run while the
# counts are newer than the interpreter and every training program. (Objects
# compiled before new counts keep the old ones until they are compiled again.)
set -e
quazelle=$1
dir=$2
here=$(dirname "$0")
root=$here/../..
stamp=$dir/trained
if [ -f "$stamp" ] && [ "$stamp" -nt "$quazelle" ] &&
  [ -z "$(find "$here" "$root/tests/scripts" -newer "$stamp" -print | head -n 1)" ]; then
  exit 0
fi
rm -rf "$dir"
mkdir -p "$dir"
echo "Training the optimised build"
for program in "$here"/*.qz; do
  "$quazelle" "$program" >/dev/null
done
# A golden script's outcome does not matter here, only what running it does.
find "$root/tests/scripts" -name '*.qz' | sort |
  xargs -P "$(nproc)" -I{} sh -c 'python3 "$1" "$2" "$3" >/dev/null 2>&1 || true' sh "$root/tests/golden.py" "$quazelle" {}
touch "$stamp"
