#include "Memory.h"

#include <QtGlobal>

#include <cstdlib>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace {

// Smaller blocks hold few pages; malloc's own are cheaper for them.
constexpr std::size_t LargeBlock = std::size_t(2) << 20;

bool isLarge(std::size_t bytes)
{
#if defined(Q_OS_LINUX)
    return bytes >= LargeBlock;
#else
    Q_UNUSED(bytes);
    return false;
#endif
}

} // namespace

void *AllocateZeroed(std::size_t bytes)
{
#if defined(Q_OS_LINUX)
    if (isLarge(bytes)) {
        // Fresh anonymous pages read as zeros.
        void *block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return nullptr;
        ::madvise(block, bytes, MADV_HUGEPAGE); // a hint: if refused, the pages are small
        return block;
    }
#endif
    return std::calloc(bytes > 0 ? bytes : 1, 1);
}

void FreeZeroed(void *block, std::size_t bytes)
{
    if (!block)
        return;
#if defined(Q_OS_LINUX)
    if (isLarge(bytes)) {
        ::munmap(block, bytes);
        return;
    }
#endif
    std::free(block);
}
