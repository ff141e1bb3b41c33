// Saves the same thing over and over, alternating between two complete
// contents, until it is killed. The kill tests start it, wait for "looping"
// on stdout and kill it (SIGKILL) at a moment of their choosing:
//   save_looper settings FILE FIRST      the settings file, through SettingsFile
//   save_looper nfo LIBRARY KEY FIRST    the NFO editor's save with its re-import
//   save_looper previews FOLDER [FIRST]  preview extraction (ffmpeg included)
// FIRST (0 or 1) is the version written first, so that consecutive runs
// begin by changing the file.
// VESK_HOME names the data folder, as for the program itself.
#include "support/saveloops.h"

#include "core/datafolder.h"
#include "core/shell.h"
#include "detail/nfoeditor.h"
#include "storage/cataloguedb.h"
#include "storage/settingsfile.h"
#include "tools/previewextractor.h"

#include <cstdio>
#include <string>

namespace {

// The window title's progress texts go to stdout, so the test can choose
// the frame during which it kills.
struct PrintingShell : vesk::Shell {
    void setTitle(const std::string &text) override
    {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
    void popup(const std::string &, const std::string &) override {}
};

void announce()
{
    std::fputs("looping\n", stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    using namespace vesk;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "settings" && argc == 4) {
        SettingsFile file(argv[2]);
        const auto a = test::loopSettings(0), b = test::loopSettings(1);
        announce();
        for (unsigned n = std::string(argv[3]) == "1";; ++n)
            if (!file.writeMany(n % 2 ? b : a))
                return 1;
    }
    if (mode == "nfo" && argc == 5) {
        CatalogueDb db;
        if (!db.open(cataloguePath()))
            return 1;
        const CacheFolders caches = cacheFolders();
        const NfoBoxes a = test::loopNfoBoxes(0), b = test::loopNfoBoxes(1);
        announce();
        for (unsigned n = std::string(argv[4]) == "1";; ++n) {
            const NfoSaveResult saved = saveNfoEdits(db, argv[2], argv[3], n % 2 ? b : a, &caches);
            if (!saved.saved) {
                std::fprintf(stderr, "%s\n", saved.refusal.c_str());
                return 1;
            }
        }
    }
    if (mode == "previews" && (argc == 3 || argc == 4)) {
        PrintingShell shell;
        announce();
        for (;;)
            extractPreviews(argv[2], shell);
    }
    std::fputs("usage: save_looper settings FILE FIRST | nfo LIBRARY KEY FIRST | previews FOLDER\n", stderr);
    return 2;
}
