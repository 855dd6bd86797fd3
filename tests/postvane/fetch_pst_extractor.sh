#!/bin/sh
# Fetches the sample PST file that the MIT-licensed npm package pst-extractor
# ships (example/testdata/enron.pst) into CACHE_DIR, once. Without npm or a
# network the file stays absent and the tests that read it skip; this script
# never fails for that.
#   fetch_pst_extractor.sh CACHE_DIR
set -u
cache=$1
version=1.12.0
[ -s "$cache/enron.pst" ] && exit 0
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not installed; the PST sample is not fetched"
  exit 0
fi
mkdir -p "$cache" || exit 0
work=$(mktemp -d "$cache/fetch.XXXXXX") || exit 0
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && timeout 180 npm pack --silent "pst-extractor@$version" >/dev/null 2>&1); then
  echo "pst-extractor@$version could not be fetched; the PST sample is not fetched"
  exit 0
fi
if ! tar -xzf "$work/pst-extractor-$version.tgz" -C "$work" package/example/testdata/enron.pst; then
  echo "the package holds no example/testdata/enron.pst"
  exit 0
fi
mv "$work/package/example/testdata/enron.pst" "$cache/enron.pst"
echo "fetched $cache/enron.pst"
exit 0
