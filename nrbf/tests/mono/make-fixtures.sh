#!/usr/bin/env bash
# Regenerates the Mono-written test streams in ../data. Needs mono-mcs and mono-runtime.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
mcs -nologo -target:library -out:EKGCore.dll "$here/EKGCore.cs"
mcs -nologo -r:EKGCore.dll -out:Fixtures.exe "$here/Fixtures.cs"
mono Fixtures.exe "$here/../data"
