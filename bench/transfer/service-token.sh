# Sourced by the transfer benchmarks after TEST_TMP is made: the service answers only callers that show
# its token. Writes a fresh token to $TEST_TMP/token (start the service with ZORVA_TOKEN_FILE naming it)
# and makes every curl of the script send it.
TOKEN=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
(umask 077; printf '%s' "$TOKEN" > "$TEST_TMP/token")
curl() { command curl -H "Authorization: Bearer $TOKEN" "$@"; }
