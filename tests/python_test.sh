#!/usr/bin/env bash
# The Python package's tests: a new venv of Debian's Python (with its system packages: numpy,
# pybind11, pytest, soundfile, matplotlib, distributed), the package built and installed into it
# as the README says (pip install --no-build-isolation ./python), then pytest on python/tests,
# which compares voxclean's output with the xarphost of the native-release build and runs the
# batch path on a Dask cluster of this machine (127.0.0.1, ports chosen at run time; the
# full-disk case mounts a small tmpfs where it may, as root).
#
#   tests/python_test.sh [XARPHOST]    (default build/native-release/bin/xarphost)
set -euo pipefail

cd "$(dirname "$0")/.."
XARPHOST=$(realpath "${1:-build/native-release/bin/xarphost}")
VENV=build/python-venv

rm -rf "$VENV"
/usr/bin/python3 -m venv --system-site-packages "$VENV"
# Warnings of the extension's own code are errors here, as in the rest of the project.
VOXCLEAN_WERROR=1 "$VENV/bin/pip" install --no-build-isolation --no-index ./python
# From the repository root, so that `import voxclean` finds the installed package and not the
# sources in python/ (which lack the compiled module).
VOXCLEAN_XARPHOST=$XARPHOST "$VENV/bin/python" -m pytest -p no:cacheprovider -q python/tests
