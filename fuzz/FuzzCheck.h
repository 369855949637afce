#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

// An invariant that does not hold is a finding like a crash: the target aborts, and libFuzzer keeps the input
// that did it. The message says which invariant failed, since the abort alone would not.
#define FUZZ_CHECK(condition, detail)                                                                                  \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n%s\n", __FILE__, __LINE__, #condition,                  \
                         qUtf8Printable(QString(detail)));                                                             \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
