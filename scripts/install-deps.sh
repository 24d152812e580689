#!/bin/sh
# Installs what the build and the tests need, on Debian as root; elsewhere it
# says what to install.
set -e

PACKAGES="cmake g++ make pkg-config libcups2-dev libcupsimage2-dev googletest libgtest-dev libgmock-dev libbenchmark-dev"
# The PPD compiler, and the scheduler, tools and filters of the end-to-end printing test.
PACKAGES="$PACKAGES cups-ppdc cups cups-daemon cups-client cups-filters ghostscript"
# The Debian packages: dpkg-shlibdeps and file for their dependencies (CPack), lintian to check
# them, adduser for the Printer Application's package (it makes the service's user).
PACKAGES="$PACKAGES dpkg-dev file lintian adduser"
# Little CMS: the ICC colour stage and the colour profiles the build writes.
PACKAGES="$PACKAGES liblcms2-dev"
# libpng for the card pictures of kavri-inspect; json-c for the check that its JSON parses.
PACKAGES="$PACKAGES libpng-dev libjson-c-dev"
# PAPPL for kavri-printer-app, and the browser, its driver and Selenium of its web test.
PACKAGES="$PACKAGES libpappl-dev chromium chromium-driver python3-selenium"
# clang with libFuzzer and its sanitizer runtimes, for the fuzzing harnesses (make fuzz).
PACKAGES="$PACKAGES clang libfuzzer-14-dev libclang-rt-14-dev"
# MuPDF for the PDF filter (the document's track text, its removal, in-process rendering),
# libjpeg for the Printer Application's own image route.
PACKAGES="$PACKAGES libmupdf-dev libjpeg-dev"
# MuPDF's static libraries call these, which Debian's libmupdf-dev does not pull in.
PACKAGES="$PACKAGES libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev libharfbuzz-dev libfreetype-dev"
# ipptool and CUPS's IPP conformance files; avahi on loopback for the DNS-SD test;
# rsvg-convert for the application's icons.
PACKAGES="$PACKAGES cups-ipp-utils avahi-daemon avahi-utils dbus librsvg2-bin"
# avahi's client library for the Printer Application's DNS-SD names (PAPPL's development files bring it too).
PACKAGES="$PACKAGES libavahi-client-dev"

missing=""
if command -v dpkg-query >/dev/null 2>&1; then
    for p in $PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
else
    echo "Not a Debian system: install CMake, a C++20 compiler, the CUPS and cupsimage development files, Little CMS 2 (lcms2) development files, GoogleTest, the CUPS PPD compiler (ppdc), and CUPS with cups-filters and Ghostscript for the printing test." >&2
    exit 0
fi

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "Missing packages:$missing" >&2
    echo "Install them with: sudo apt-get install$missing" >&2
    exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing
