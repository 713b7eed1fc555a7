#!/bin/sh
# Installs what the memory benchmark needs beside the project's own packages: the reference WebKitGTK
# browser it is measured against, and smem for the process trees' proportional set sizes.
set -eu
export DEBIAN_FRONTEND=noninteractive
if ! command -v epiphany >/dev/null 2>&1 || ! command -v smem >/dev/null 2>&1; then
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends epiphany-browser smem xvfb dbus xdotool x11-utils
fi
