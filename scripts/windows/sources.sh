# Debian source packages for the Windows build: enables the deb-src entries
# that apt-get source needs and unpacks a source package into the cache.
# Sourced by scripts/windows.sh.

# Adds a deb-src entry beside every Debian deb entry of this machine's apt
# sources (deb822 .sources files and one-line .list files), once.
orvane_win_enable_deb_src() {
  if apt-cache showsrc --only-source libjpeg-turbo 2>/dev/null | grep -q '^Package:'; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "apt has no deb-src entries; as root, scripts/windows.sh adds them" >&2
    return 1
  fi
  local f out=/etc/apt/sources.list.d/orvane-deb-src.sources
  : > "$out.tmp"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$out" ] || continue
    # One stanza per blank-line separated block; keep the Debian ones that
    # have "deb" but no "deb-src" among their types.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*deb([ \t]|$|\n)/ && !/deb-src/ && /URIs:[^\n]*debian/ {
        sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$out.tmp"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -E '^deb[[:space:]].*debian' "$f" | sed 's/^deb[[:space:]]/deb-src /' \
      >> "${out%.sources}.list.tmp" || true
  done
  if [ -s "$out.tmp" ]; then mv "$out.tmp" "$out"; else rm -f "$out.tmp"; fi
  if [ -s "${out%.sources}.list.tmp" ]; then
    mv "${out%.sources}.list.tmp" "${out%.sources}.list"
  else
    rm -f "${out%.sources}.list.tmp"
  fi
  echo "Enabled Debian's deb-src entries; updating apt's lists"
  orvane_win_apt update -qq
}

# Runs apt-get, waiting while another dpkg or apt holds the lock.
orvane_win_apt() {
  local try
  for try in $(seq 1 60); do
    if apt-get "$@"; then return 0; fi
    fuser /var/lib/dpkg/lock-frontend /var/lib/apt/lists/lock >/dev/null 2>&1 || return 1
    sleep 10
  done
  return 1
}

# Prints the version (without epoch) that apt-get source would fetch for the
# source package $1.
orvane_win_source_version() {
  local dsc
  dsc=$(apt-get source --print-uris -qq "$1" 2>/dev/null | grep -o "'[^']*\.dsc'" | head -n 1) || true
  dsc=${dsc//\'/}
  dsc=${dsc##*/}
  dsc=${dsc//%2b/+}
  dsc=${dsc//%2B/+}
  [ -n "$dsc" ] || { echo "no Debian source package $1" >&2; return 1; }
  dsc=${dsc#"$1"_}
  echo "${dsc%.dsc}"
}

# Unpacks the source package $1 at version $2 under $ORVANE_WIN_CACHE/sources,
# once, with Debian's patches; prints the unpacked folder. When the mirror
# has the upstream tarball but not Debian's part, the upstream tarball alone
# (checked against the .dsc by apt) is unpacked, and a note says so.
orvane_win_unpack_source() {
  local pkg="$1" version="$2"
  local dir="$ORVANE_WIN_CACHE/sources/${pkg}_$version"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    (cd "$dir.tmp" && apt-get source --download-only -qq "$pkg" >&2) || true
    local dsc orig
    dsc=$(find "$dir.tmp" -maxdepth 1 -name "${pkg}_$version.dsc" | head -n 1)
    orig=$(find "$dir.tmp" -maxdepth 1 -name "${pkg}_*.orig.tar.*" ! -name '*.asc' | head -n 1)
    if [ -n "$dsc" ] && (cd "$dir.tmp" && dpkg-source -x "$dsc" unpacked >&2); then
      :
    elif [ -n "$orig" ]; then
      echo "$pkg: Debian's part of the source is not on the mirror; using the upstream tarball without Debian's patches" >&2
      mkdir "$dir.tmp/unpacked"
      tar -xf "$orig" -C "$dir.tmp/unpacked" --strip-components=1
      echo "upstream tarball only" > "$dir.tmp/unpacked/.orvane-upstream-only"
    else
      echo "$pkg: could not fetch the source package" >&2
      return 1
    fi
    mv "$dir.tmp/unpacked" "$dir"
    rm -rf "$dir.tmp"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}
