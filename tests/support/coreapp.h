#pragma once
// Engine tests that need queued calls or timers share one QCoreApplication,
// made on first use.

#include <QCoreApplication>

namespace vesk::test
{

inline QCoreApplication &coreApp()
{
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

} // namespace vesk::test
