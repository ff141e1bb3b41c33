// The NFO editor's rewrite: fifteen boxes and an .nfo text. As the save
// does, only a UTF-8 file is rewritten; the boxes hold what the save lets
// through (UTF-8 without control characters) or "NULL".
#include "fuzzsupport.h"

#include "detail/nforewrite.h"
#include "storage/settingsfile.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    NfoBoxes boxes;
    bool allNull = true;
    for (std::string &box : boxes) {
        if (input.ConsumeBool()) {
            box = kNfoNullBox;
        } else {
            box = input.ConsumeRandomLengthString(64);
            // The save refuses boxes that are not UTF-8 or that hold
            // characters an XML file cannot hold.
            if (!isValidUtf8(box) || !isXmlSafeText(box))
                box = kNfoNullBox;
        }
        allNull = allNull && box == kNfoNullBox;
    }
    const std::string nfo = input.ConsumeRemainingBytesAsString();
    if (!isValidUtf8(nfo))
        return -1; // the save refuses it before any rewrite

    const std::string out = rewriteNfoText(nfo, boxes);
    FUZZ_CHECK(isValidUtf8(out));
    // Typed text never brings a character an XML file cannot hold.
    if (isXmlSafeText(nfo))
        FUZZ_CHECK(isXmlSafeText(out));
    // A save that changes nothing leaves every byte, the byte-order mark too.
    if (allNull)
        FUZZ_CHECK(out == nfo);
    return 0;
}
