// Saves the settings file of $VESK_HOME once, as the window's shutdown save
// does: the fault tests run it under the disk-full shim. Exit 0 when saved,
// 1 with the save's failure message on stderr.
#include "core/datafolder.h"
#include "storage/settingsfile.h"

#include <cstdio>
#include <string>

int main()
{
    vesk::SettingsFile file(vesk::settingsPath());
    // Larger than a page, so the shim can cut it half-way.
    const std::string note(20000, 'n');
    const bool saved = file.writeMany({{"编辑框", "编辑框_搜索", "新的值"},
                                       {"编辑框", "详情编辑框10", note},
                                       {"初始化", "封面比例", "30"}});
    if (saved)
        return 0;
    std::fprintf(stderr, "%s\n", file.saveFailure().c_str());
    return 1;
}
