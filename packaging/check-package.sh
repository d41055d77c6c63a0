#!/usr/bin/env bash
# Checks a built package: it holds both programs, the search window's module,
# their menu entries, icons, manual pages, bash completions and the Golly
# scripts, it depends on the Qt 6 libraries the programs link, and lintian
# finds no error in it.
#   packaging/check-package.sh PACKAGE.deb
set -euo pipefail
deb=$1
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
missing=0
for path in usr/bin/morvane usr/bin/quibbet usr/lib/morvane/morvane-window.so \
            usr/share/applications/morvane.desktop usr/share/applications/quibbet.desktop \
            usr/share/icons/hicolor/scalable/apps/morvane.svg \
            usr/share/icons/hicolor/scalable/apps/quibbet.svg \
            usr/share/man/man1/morvane.1.gz usr/share/man/man1/quibbet.1.gz \
            usr/share/bash-completion/completions/morvane \
            usr/share/bash-completion/completions/quibbet \
            usr/share/morvane/golly/morvane.lua usr/share/morvane/golly/morvane-check.lua \
            usr/share/morvane/golly/morvane-count.lua \
            usr/share/morvane/golly/morvane-core.lua \
            usr/share/doc/tovrel/copyright usr/share/doc/tovrel/changelog.gz; do
  if ! grep -qx "./$path" <<<"$contents"; then
    echo "$deb: $path is missing" >&2
    missing=1
  fi
done
if ! dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6; then
  echo "$deb: Depends does not name libqt6widgets6: $(dpkg-deb -f "$deb" Depends)" >&2
  missing=1
fi
[ "$missing" -eq 0 ]
lintian --fail-on error "$deb"
echo "$deb: complete, and lintian reports no error"
