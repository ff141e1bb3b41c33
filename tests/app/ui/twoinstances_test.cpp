// Two real vesk processes on one X display: the second wakes the first and
// leaves with code 0 without touching the data folder.
#include "support/xvfbscript.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(TwoInstances, SecondStartWakesTheFirstAndExitsZero)
{
    if (vesk::test::xvfbRunPath().isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    vesk::test::TestHome home;
    // The script runs inside xvfb-run: first instance in the background,
    // wait for it to be ready, then the second in the foreground.
    const QString script = QStringLiteral(R"(
vesk="$1"; log1="$2"
"$vesk" 2>"$log1" & first=$!
for i in $(seq 1 300); do grep -q ready "$log1" && break; sleep 0.1; done
grep -q ready "$log1" || { echo "first-not-ready"; kill $first; exit 0; }
before=$(ls -la --time-style=+%s.%N "$VESK_HOME/配置" | md5sum)
timeout 30 "$vesk" 2>/dev/null; echo "second-exit $?"
after=$(ls -la --time-style=+%s.%N "$VESK_HOME/配置" | md5sum)
[ "$before" = "$after" ] && echo "data-untouched"
for i in $(seq 1 100); do grep -q "wake-up received" "$log1" && break; sleep 0.1; done
grep -q "wake-up received" "$log1" && echo "first-woken"
kill -0 $first 2>/dev/null && echo "first-running"
kill $first; wait $first 2>/dev/null
exit 0
)");
    const QString log = QString::fromStdString((home.root() / "first.log").string());
    QString errors;
    const QString out =
        vesk::test::runScriptUnderXvfb(home, script, {QStringLiteral(VESK_PATH), log}, &errors);
    if (out.contains(QStringLiteral("first-not-ready")))
        FAIL() << "the first instance never became ready: " << vesk::test::readFile(log.toStdString());
    EXPECT_EQ(out, QStringLiteral("second-exit 0\ndata-untouched\nfirst-woken\nfirst-running\n"))
        << out.toStdString() << errors.toStdString();
}
