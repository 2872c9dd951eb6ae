# Runs the default server's check (SCRIPT) on each line of the file ADDRESSES and writes to the
# file VERDICTS, line for line, what is wrong with the address: an empty line when nothing.
# Lines are split by hand, as a CMake list would split an address at a ";".
cmake_policy(VERSION 3.20)
set(TULMO_DEFAULT_SERVER "")
include("${SCRIPT}")
file(READ "${ADDRESSES}" text)
set(verdicts "")
while(NOT text STREQUAL "")
  string(FIND "${text}" "\n" end)
  string(SUBSTRING "${text}" 0 ${end} address)
  math(EXPR next "${end} + 1")
  string(SUBSTRING "${text}" ${next} -1 text)
  tulmo_server_address_problem("${address}" why)
  string(APPEND verdicts "${why}\n")
endwhile()
file(WRITE "${VERDICTS}" "${verdicts}")
