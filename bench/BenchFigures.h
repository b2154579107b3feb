#pragma once

// Figures every benchmark reports: CPU time and percentiles.

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <vector>

// User and system CPU time of the whole process, in seconds.
inline double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The value below which the fraction p of the values lie; 1.0 gives the largest.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}
