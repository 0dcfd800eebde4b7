# Installs Debian packages that are missing, and only those (sourced by demo.sh and test.sh).
#
#   install_packages [--no-install-recommends] PKG...
#
# A name ending in :i386 enables the i386 architecture first. apt-get waits for a concurrent apt
# run instead of failing, and never asks a question. Needs root, or sudo.

apt_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "error: installing packages needs root (or sudo): $*" >&2
    return 1
  fi
}

package_installed() {
  [ "$(dpkg-query -W -f '${db:Status-Abbrev}' "$1" 2>/dev/null)" = "ii " ]
}

install_packages() {
  local options=()
  if [ "${1:-}" = "--no-install-recommends" ]; then
    options+=(--no-install-recommends)
    shift
  fi
  local missing=() package
  for package in "$@"; do
    package_installed "$package" || missing+=("$package")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "== installing ${missing[*]}"
  local lock=(-o DPkg::Lock::Timeout=600)
  for package in "${missing[@]}"; do
    if [[ "$package" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      apt_as_root dpkg --add-architecture i386
      break
    fi
  done
  apt_as_root env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" -q update
  apt_as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get "${lock[@]}" -q -y "${options[@]}" install "${missing[@]}" </dev/null
}
