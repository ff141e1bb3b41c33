// The search server's result page: the hits of one page and the total it
// reports. The page is whatever answers on the address the user typed.
#include "fuzzsupport.h"

#include "tools/everythingsearch.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string body(fuzz::bytesOf(data, size));
    for (const std::string &hit : EverythingSearch::hitsOfPage(body)) {
        FUZZ_CHECK(!hit.empty() && hit.back() == '/');
        FUZZ_CHECK(hit.find('\n') == std::string::npos);
        FUZZ_CHECK(hit.find('\0') == std::string::npos);
    }
    FUZZ_CHECK(EverythingSearch::totalOfPage(body) >= 0);
    return 0;
}
