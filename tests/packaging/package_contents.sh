#!/usr/bin/env bash
# The Debian package holds both programs and everything that goes with them,
# and depends on run-time packages only (no compiler, no -dev package).
# Run by scripts/test.sh after scripts/package.sh.
#   package_contents.sh DEB
set -euo pipefail
deb=$1
status=0

contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./|/|')
for path in \
    /usr/bin/orvane \
    /usr/bin/orvane-convert \
    /usr/share/applications/orvane.desktop \
    /usr/share/icons/hicolor/16x16/apps/orvane.png \
    /usr/share/icons/hicolor/32x32/apps/orvane.png \
    /usr/share/metainfo/orvane.metainfo.xml \
    /usr/share/man/man1/orvane.1.gz \
    /usr/share/man/man1/orvane-convert.1.gz \
    /usr/share/bash-completion/completions/orvane-convert \
    /usr/lib/systemd/user/orvane-watch@.service \
    /usr/share/doc/orvane/copyright \
    /usr/share/doc/orvane/changelog.gz; do
  if ! grep -qx "$path" <<<"$contents"; then
    echo "$deb does not hold $path"
    status=1
  fi
done

depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libcfitsio libjpeg62-turbo libexif12 libqt6widgets6; do
  grep -q "\b$library" <<<"$depends" || { echo "Depends lacks $library: $depends"; status=1; }
done
if grep -Eq -- '-dev\b|\b(gcc|g\+\+|cpp|cmake|make)\b' <<<"${depends//, /$'\n'}"; then
  echo "Depends names a build tool or a -dev package: $depends"
  status=1
fi
[ "$status" -eq 0 ] && echo "$deb holds what it should; Depends: $depends"
exit "$status"
