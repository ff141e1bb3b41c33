#pragma once
// Clocks and summaries the benchmarks share.

#include <algorithm>
#include <ctime>
#include <vector>

namespace vesk::bench
{

// CPU time of the calling thread in ms: on a machine busy with other work it
// moves much less than the wall time.
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

inline double median(std::vector<double> v)
{
    return percentile(std::move(v), 0.5);
}

} // namespace vesk::bench
