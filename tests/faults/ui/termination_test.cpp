// A signal ends the run through its own exit; when that exit is held up (the
// settings file cannot be saved, so a message box waits to say so), a second
// signal still ends the process.
#include "support/xvfbscript.h"

#include <gtest/gtest.h>

TEST(Termination, ASecondSignalEndsAnExitHeldUpByAFailedSave)
{
    if (vesk::test::xvfbRunPath().isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    vesk::test::TestHome home;
    // the disk is full for the save temporaries only: the catalogue opens,
    // the settings save at the exit fails
    const QString script = QStringLiteral(R"(
vesk="$1"; log="$2"; shim="$3"
VESK_ENOSPC_AFTER=0 VESK_ENOSPC_UNDER="$VESK_HOME/配置/.vesk-" LD_PRELOAD="$shim" "$vesk" 2>"$log" & pid=$!
for i in $(seq 1 300); do grep -q ready "$log" && break; sleep 0.1; done
grep -q ready "$log" || { echo "not-ready"; kill -9 $pid; exit 0; }
kill -TERM $pid; sleep 2
kill -0 $pid 2>/dev/null && echo "waiting on the message box"
kill -TERM $pid
for i in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { echo "still running"; kill -9 $pid; }
wait $pid; echo "exit $?"
exit 0
)");
    const QString log = QString::fromStdString((home.root() / "vesk.log").string());
    const QString out = vesk::test::runScriptUnderXvfb(
        home, script, {QStringLiteral(VESK_PATH), log, QStringLiteral(VESK_ENOSPC_SHIM)});
    EXPECT_EQ(out, QStringLiteral("waiting on the message box\nexit 143\n"))
        << out.toStdString() << vesk::test::readFile(log.toStdString());
}
