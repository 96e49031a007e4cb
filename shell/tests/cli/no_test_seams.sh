#!/bin/bash
# The executable a user runs holds none of the test seams' switches; the test
# build holds each of them.
PLAIN=$1
TEST=$2
seams="VELQUOR_TEST_LOG VELQUOR_TEST_EVAL VELQUOR_TEST_UPDATER VELQUOR_TEST_PRINT_PDF VELQUOR_TEST_FAIL_CONTEXT_THREAD"
found=$(grep -c -a VELQUOR_TEST_ "$PLAIN")
[ "$found" = 0 ] || { echo "FAIL: $PLAIN holds test seams:"; grep -a -o 'VELQUOR_TEST_[A-Z_]*' "$PLAIN" | sort -u; exit 1; }
for s in $seams; do
  grep -q -a "$s" "$TEST" || { echo "FAIL: the test build lacks $s"; exit 1; }
done
echo "PASS"
