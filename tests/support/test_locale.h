#pragma once

// The locale a test program runs under (tests/support/test_environment.cpp fixes it before
// main): C.UTF-8, or the one QUILLET_TEST_LOCALE names.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillet::testing_support {

/// False, with a note on standard error, when QUILLET_TEST_LOCALE names a locale the C library
/// could not set, so that the run would go on under the C locale unnoticed. Call once Qt has
/// set the locale from the environment (after the QApplication is made).
inline bool ChosenLocaleInForce() {
    const char* wanted = std::getenv("QUILLET_TEST_LOCALE");
    if (!wanted || !*wanted) return true;
    const char* inForce = std::setlocale(LC_CTYPE, nullptr);
    if (inForce && std::strcmp(inForce, wanted) == 0) return true;
    std::fprintf(stderr, "the locale %s is not installed (scripts/install-deps.sh makes it)\n",
                 wanted);
    return false;
}

}  // namespace quillet::testing_support
