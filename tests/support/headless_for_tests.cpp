// headless_for_tests.cpp - the headless front end for the tests that call
// the machine's services in process (every build's tests, Windows' too).
#include "frontends/headless.h"
#include "tests/support/test_support.h"

void UseHeadlessForTests() {
    THeadlessConfig config;
    UseFrontEnd(HeadlessFrontEnd(config));
}
