# The hang limit of hang_limit.h for CMake: TESTWAIT_HANG_LIMIT_SECONDS, and TELLAVIX_TEST_TIMEOUT,
# ctest's limit on one test. That is a few times the hang limit, as a test may wait in several
# steps, each up to the limit on a loaded machine; a test that hangs fails alone, by its name,
# instead of holding the whole run.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/hang_limit.h TESTWAIT_HANG_LIMIT_SECONDS
     REGEX "^#define TESTWAIT_HANG_LIMIT_SECONDS ")
string(REGEX REPLACE ".* ([0-9]+)$" "\\1" TESTWAIT_HANG_LIMIT_SECONDS
       "${TESTWAIT_HANG_LIMIT_SECONDS}")
math(EXPR TELLAVIX_TEST_TIMEOUT "5 * ${TESTWAIT_HANG_LIMIT_SECONDS}")
