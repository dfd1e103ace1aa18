#pragma once
#include <sys/types.h>

#include <fstream>
#include <string>

namespace bench {

// Time the process has run on a CPU, from the scheduler's own count; a
// process that has ended counts nothing.
inline double CpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long runNs = 0;
    stat >> runNs;
    return double(runNs) / 1e9;
}

}  // namespace bench
