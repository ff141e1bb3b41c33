// A real vesk process on an X display, ended by a signal as a logout, a
// shutdown or Ctrl+C ends it: it leaves through its own exit with code 0 and
// this run's settings saved. (A second signal that ends a stuck exit is
// tested with the disk faults.)
#include "support/xvfbscript.h"

#include <gtest/gtest.h>

TEST(Termination, SignalsEndTheRunThroughItsOwnExit)
{
    if (vesk::test::xvfbRunPath().isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    // each signal on a fresh start: exit code, and the settings file written
    const QString script = QStringLiteral(R"(
vesk="$1"; log="$2"; ini="$VESK_HOME/配置/VESK配置.ini"
for sig in TERM INT HUP; do
  rm -f "$ini" "$log"
  "$vesk" 2>"$log" & pid=$!
  for i in $(seq 1 300); do grep -q ready "$log" && break; sleep 0.1; done
  grep -q ready "$log" || { echo "not-ready"; kill -9 $pid; exit 0; }
  [ -e "$ini" ] && echo "$sig: settings before the signal"
  kill -$sig $pid
  for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { echo "$sig: still running"; kill -9 $pid; }
  wait $pid; echo "$sig: exit $?"
  [ -s "$ini" ] && echo "$sig: settings saved"
done
exit 0
)");
    vesk::test::TestHome home;
    const QString log = QString::fromStdString((home.root() / "vesk.log").string());
    const QString out =
        vesk::test::runScriptUnderXvfb(home, script, {QStringLiteral(VESK_PATH), log});
    if (out.contains(QStringLiteral("not-ready")))
        FAIL() << "vesk never became ready";
    EXPECT_EQ(out, QStringLiteral("TERM: exit 0\nTERM: settings saved\n"
                                  "INT: exit 0\nINT: settings saved\n"
                                  "HUP: exit 0\nHUP: settings saved\n"))
        << out.toStdString();
}
