#pragma once

#include <cstdlib>

// Fresh pages cost 10-25 us each on these machines, so a benchmark that grows
// buffers of megabytes measures mostly the kernel unless the heap keeps freed
// memory. glibc starts keeping it (and serving blocks up to that size from the
// heap) once a program has freed a large block, as a running program soon has:
// begin every run in that state, whatever order the benchmarks run in.
inline void SteadyHeap()
{
    constexpr std::size_t Large = 24 * 1024 * 1024; // below glibc's 32 MiB cap for this
    void* block = std::malloc(Large);
    static_cast<volatile char*>(block)[0] = 0;
    std::free(block);
}
