// The settings file reader, UTF-8 and GBK: the sections read from the bytes,
// the file written from them read back the same, the start-up keys and the
// control snapshot's value forms.
#include "fuzzsupport.h"

#include "storage/settingsfile.h"

#include <fcntl.h>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(fuzz::bytesOf(data, size));
    const SettingsSections sections = parseSettingsText(bytes);
    for (const auto &[name, entries] : sections) {
        FUZZ_CHECK(name.find('\n') == std::string::npos);
        for (const auto &[key, value] : entries) {
            FUZZ_CHECK(key.find('\n') == std::string::npos);
            FUZZ_CHECK(value.find('\n') == std::string::npos);
            snapshot::decodeEdit(value);
            const snapshot::ComboState combo = snapshot::decodeCombo(value);
            snapshot::decodeCombo(snapshot::encodeCombo(combo));
        }
    }
    // What is written is read back as it was.
    const std::string saved = settingsText(sections);
    FUZZ_CHECK(isValidUtf8(saved) || !isValidUtf8(bytes));
    FUZZ_CHECK(parseSettingsText(saved) == sections);

    // The start-up keys through the file itself.
    static const std::string path = fuzz::scratch() + "VESK配置.ini";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
    const SettingsFile file(path);
    const InitSettings init = readInitSettings(file);
    FUZZ_CHECK(init.panelPinned == (file.read(init_keys::kSection, init_keys::kPanelPinned, "真") == "真"));
    return 0;
}
