#!/usr/bin/env bash
# Installs what the build and the tests need: Debian packages (only those
# missing, so a second run is quiet) and the pinned npm packages of web/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev googletest
  nlohmann-json3-dev libfmt-dev libfast-float-dev
  emscripten
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev brotli libsodium-dev libcurl4-openssl-dev
  fonts-jetbrains-mono
  fonts-noto-color-emoji  # the symbols of the transport, panels and menus
  chromium xvfb xauth xdotool x11-utils
  curl python3
  minisign  # key pairs and signatures of the update tests
  openssl   # the update tests' CA and server certificates
  libreoffice-calc-nogui  # reads the setup sheet's XLS back in its document test
  python3-ezdxf  # independent DXF reader for the drawing checks
  librecad-data  # real DXF drawings the reader is checked against
  zlib1g-dev        # independent CRC-32 for the workbook archive's unit tests
  unzip             # tests the optimise report's workbook archive
  python3-openpyxl  # reads the optimise report's workbook back
  poppler-utils     # pdfinfo, pdftotext, pdftoppm: the reports' printed PDFs
)

missing=()
for p in "${DEBIAN_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# The machine's Node.js (20, with its own npm) serves; Debian's only where none is.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ci only when the lock file changed since the last install.
stamp="$here/web/node_modules/.velquor-lock-stamp"
if [ ! -f "$stamp" ] || ! cmp -s "$here/web/package-lock.json" "$stamp"; then
  echo "deps: npm ci in web/"
  (cd "$here/web" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$here/web/package-lock.json" "$stamp"
fi
