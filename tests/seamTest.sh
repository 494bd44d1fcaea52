#!/bin/bash
# The module library declares its host and defines none of it, so that any
# host can link it and supply its own.
set -u
lib="$1"
defined=$(nm -C --defined-only "$lib" | awk '$2 != "U" {$1=""; $2=""; print}')
status=0
for symbol in IOBlackBox mainViewer fileprefs dbgprintf 'imageIO::' 'imageViewer::' \
              'HistoAxis::' 'vtable for imageIO' 'vtable for imageViewer' 'vtable for HistoAxis' \
              'typeinfo for imageIO' 'typeinfo for imageViewer' 'typeinfo for HistoAxis'; do
  if grep -F -- "$symbol" <<<"$defined" >/dev/null; then
    echo "libbivhist defines a host symbol: $(grep -F -- "$symbol" <<<"$defined" | head -1)"
    status=1
  fi
done
# And it does use them, or the check above proves nothing.
for symbol in IOBlackBox dbgprintf; do
  nm -C --undefined-only "$lib" | grep -q -- "$symbol" || { echo "no use of $symbol"; status=1; }
done
exit $status
