#include "Memory.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t LargePage = std::size_t(2) << 20;

// Clearing one large page costs about as much as faulting in a hundred small ones, so a block of a
// quarter of a large page is worth one already; smaller ones come from malloc.
constexpr std::size_t LargeBlock = LargePage / 4;

// Whole large pages: the last one is then large too.
std::size_t mappedSize(std::size_t bytes)
{
    return (bytes + LargePage - 1) & ~(LargePage - 1);
}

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
    if (bytes > SIZE_MAX / 2)
        return nullptr; // no such block fits, and rounding it up below would wrap around
#if defined(Q_OS_LINUX)
    if (isLarge(bytes)) {
        // Fresh anonymous pages read as zeros. A large page must lie wholly inside the mapping, on a
        // boundary of its size: the block is mapped with room to align it, and the rest given back.
        const std::size_t size = mappedSize(bytes);
        const std::size_t room = size + LargePage;
        void *const mapped = ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + LargePage - 1) & ~std::uintptr_t(LargePage - 1);
        if (aligned > start)
            ::munmap(mapped, aligned - start);
        if (aligned + size < start + room)
            ::munmap(reinterpret_cast<void *>(aligned + size), start + room - aligned - size);
        void *const block = reinterpret_cast<void *>(aligned);
        ::madvise(block, size, MADV_HUGEPAGE); // a hint: if refused, the pages are small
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
        ::munmap(block, mappedSize(bytes));
        return;
    }
#endif
    std::free(block);
}
