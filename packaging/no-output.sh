#!/bin/sh
# Runs a checker and fails when it fails or says anything: desktop-file-validate
# and groff -ww report warnings and hints but still exit 0.
out=$("$@" 2>&1)
status=$?
[ -z "$out" ] || printf '%s\n' "$out"
[ "$status" -eq 0 ] && [ -z "$out" ]
