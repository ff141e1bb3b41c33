// What `cmake --install` puts under a prefix is what the package carries and
// what the desktop reads: the files are checked with the desktop's own
// validators, as a software centre or lintian would.
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{

// Shared by the desktop entry, the metainfo file and the icons: each is looked up under this id,
// so all three must carry exactly this name.
const std::string kAppId = "io.github.vesk.VESK";

// The code stays -1 when the program did not finish within the time limit or did not exit
// normally, so such a run never passes a check for 0.
struct Outcome {
    int code = -1;
    QString output;
};

Outcome run(const QString &program, const QStringList &args)
{
    // Standard output and standard error are merged into one channel, so a failed check prints
    // every message the tool gave, in the order it gave them.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    Outcome result;
    // A process that times out or crashes returns the default Outcome: code -1 and empty output.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.code = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

QString qpath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

class Installed : public ::testing::Test
{
protected:
    // The install runs once for the whole suite into a scratch prefix inside the test home, and
    // every test then reads the files that one install left.
    static void SetUpTestSuite()
    {
        s_home = new vesk::test::TestHome;
        s_prefix = s_home->scratch("prefix");
        s_install = run(QStringLiteral(CMAKE_COMMAND_PATH),
                        {"--install", VESK_BUILD_DIR, "--prefix", qpath(s_prefix)});
    }
    static void TearDownTestSuite()
    {
        delete s_home;
        s_home = nullptr;
    }
    // A failed install stops each test at once and shows the install's output, instead of a
    // cascade of missing-file failures.
    void SetUp() override { ASSERT_EQ(s_install.code, 0) << s_install.output.toStdString(); }

    static vesk::test::TestHome *s_home;
    static fs::path s_prefix;
    static Outcome s_install;
};

vesk::test::TestHome *Installed::s_home = nullptr;
fs::path Installed::s_prefix;
Outcome Installed::s_install;

} // namespace

TEST_F(Installed, ProgramsManualPagesAndDocumentsAreInPlace)
{
    for (const char *program : {"bin/vesk", "bin/veskctl"}) {
        const fs::path path = s_prefix / program;
        ASSERT_TRUE(fs::is_regular_file(path)) << program;
        // Checks the others-execute bit, so any user can run the installed program, not only its
        // owner.
        EXPECT_NE(fs::status(path).permissions() & fs::perms::others_exec, fs::perms::none);
    }
    for (const char *file : {"share/man/man1/vesk.1.gz", "share/man/man1/veskctl.1.gz",
                             "share/systemd/user/vesk-watch@.service",
                             "share/doc/vesk/changelog.gz", "share/doc/vesk/copyright"})
        EXPECT_TRUE(fs::is_regular_file(s_prefix / file)) << file;
    // Debian's machine-readable form, naming the programs' licence.
    const std::string copyright = vesk::test::readFile(s_prefix / "share/doc/vesk/copyright");
    // rfind with a start position of 0 only matches at the very beginning, so this requires the
    // header to be the file's first line.
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", 0), 0u);
    EXPECT_NE(copyright.find("\nLicense: GPL-3+\n"), std::string::npos);
}

TEST_F(Installed, DesktopEntryPassesDesktopFileValidate)
{
    const fs::path entry = s_prefix / "share/applications" / (kAppId + ".desktop");
    ASSERT_TRUE(fs::is_regular_file(entry));
    const Outcome check = run(QStringLiteral("desktop-file-validate"), {qpath(entry)});
    // desktop-file-validate can exit with 0 and still print hints, hence the second check on empty
    // output.
    EXPECT_EQ(check.code, 0) << check.output.toStdString();
    // Any hint is a fault to mend, not only the errors.
    EXPECT_TRUE(check.output.trimmed().isEmpty()) << check.output.toStdString();
    const std::string text = vesk::test::readFile(entry);
    EXPECT_NE(text.find("\nExec=vesk\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=" + kAppId + "\n"), std::string::npos);
}

TEST_F(Installed, MetainfoPassesAppstreamValidation)
{
    const fs::path metainfo = s_prefix / "share/metainfo" / (kAppId + ".metainfo.xml");
    ASSERT_TRUE(fs::is_regular_file(metainfo));
    // Offline validation, so the result does not depend on the network; --explain puts the reason
    // for each issue in the output shown on failure.
    const Outcome check =
        run(QStringLiteral("appstreamcli"), {"validate", "--no-net", "--explain", qpath(metainfo)});
    EXPECT_EQ(check.code, 0) << check.output.toStdString();
    const std::string text = vesk::test::readFile(metainfo);
    for (const std::string &part : {"<id>" + kAppId + "</id>", std::string("<content_rating"),
                                    std::string("<release version="),
                                    std::string("<project_license>GPL-3.0-or-later</project_license>"),
                                    "<launchable type=\"desktop-id\">" + kAppId + ".desktop"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST_F(Installed, IconInEverySizeUnderTheApplicationId)
{
    const fs::path icons = s_prefix / "share/icons/hicolor";
    EXPECT_TRUE(fs::is_regular_file(icons / "scalable/apps" / (kAppId + ".svg")));
    // Each hicolor size folder must hold a PNG under the app id; the ASSERT stops at the first
    // size that is missing.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path png = icons / folder / "apps" / (kAppId + ".png");
        ASSERT_TRUE(fs::is_regular_file(png)) << folder;
        // The folder's size is the picture's size, or the desktop scales it.
        EXPECT_EQ(QImageReader(qpath(png)).size(), QSize(size, size)) << folder;
    }
}
