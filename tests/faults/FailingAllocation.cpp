// Preloaded into a program under test, fails one allocation, as SQLite tests its memory failures: the Nth
// malloc, calloc, realloc or aligned allocation after the program has opened a given file, or after it has
// renamed or linked a file to a given name, returns null with ENOMEM, once; every other one succeeds.
//   FROSTWEND_FAIL_ALLOCATION=N            which allocation after the arming point fails (from 1)
//   FROSTWEND_FAIL_AFTER_OPEN=PATH         armed once PATH has been opened
//   FROSTWEND_FAIL_AFTER_PUBLISH=PATH      armed once a file has been renamed or linked to PATH
//   FROSTWEND_FAIL_REPORT=FILE             gets "fired" and the calls that made the allocation, the moment
//                                          the failure is given (so also from a program that then crashes),
//                                          and at exit
//                                          "armed COUNT" with the allocations counted since arming
// operator new and the containers of libstdc++ and Qt all allocate through these functions.

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using MallocFn = void *(*)(size_t);
using CallocFn = void *(*)(size_t, size_t);
using ReallocFn = void *(*)(void *, size_t);
using FreeFn = void (*)(void *);
using AlignedAllocFn = void *(*)(size_t, size_t);
using PosixMemalignFn = int (*)(void **, size_t, size_t);
using OpenFn = int (*)(const char *, int, ...);
using OpenAtFn = int (*)(int, const char *, int, ...);
using RenameFn = int (*)(const char *, const char *);
using RenameAtFn = int (*)(int, const char *, int, const char *);
using RenameAt2Fn = int (*)(int, const char *, int, const char *, unsigned);
using LinkAtFn = int (*)(int, const char *, int, const char *, int);

struct Real
{
    MallocFn malloc;
    CallocFn calloc;
    ReallocFn realloc;
    FreeFn free;
    AlignedAllocFn alignedAlloc;
    AlignedAllocFn memalign;
    PosixMemalignFn posixMemalign;
    OpenFn open;
    OpenFn open64;
    OpenAtFn openat;
    OpenAtFn openat64;
    RenameFn rename;
    RenameAtFn renameat;
    RenameAt2Fn renameat2;
    LinkAtFn linkat;
};

Real real;
bool resolving = false;
bool resolved = false;

// dlsym may allocate (its error buffer) before malloc itself is known; that comes from here and is never
// freed.
alignas(std::max_align_t) char bootstrap[8192];
size_t bootstrapUsed = 0;

bool FromBootstrap(const void *p)
{
    return p >= static_cast<const void *>(bootstrap) && p < static_cast<const void *>(bootstrap + sizeof bootstrap);
}

void *BootstrapAllocate(size_t size)
{
    const size_t rounded = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (rounded > sizeof bootstrap - bootstrapUsed)
        return nullptr;
    void *p = bootstrap + bootstrapUsed;
    bootstrapUsed += rounded;
    return p; // zeroed, as static storage is
}

const char *afterOpen = nullptr;
const char *afterPublish = nullptr;
const char *reportPath = nullptr;
long failing = 0; // 0: none fails
long counted = 0; // allocations since arming
bool armed = false;

template <typename T> void Resolve(T &function, const char *name)
{
    function = reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

void ResolveAll()
{
    if (resolved || resolving)
        return;
    resolving = true;
    Resolve(real.malloc, "malloc");
    Resolve(real.calloc, "calloc");
    Resolve(real.realloc, "realloc");
    Resolve(real.free, "free");
    Resolve(real.alignedAlloc, "aligned_alloc");
    Resolve(real.memalign, "memalign");
    Resolve(real.posixMemalign, "posix_memalign");
    Resolve(real.open, "open");
    Resolve(real.open64, "open64");
    Resolve(real.openat, "openat");
    Resolve(real.openat64, "openat64");
    Resolve(real.rename, "rename");
    Resolve(real.renameat, "renameat");
    Resolve(real.renameat2, "renameat2");
    Resolve(real.linkat, "linkat");
    afterOpen = getenv("FROSTWEND_FAIL_AFTER_OPEN");
    afterPublish = getenv("FROSTWEND_FAIL_AFTER_PUBLISH");
    reportPath = getenv("FROSTWEND_FAIL_REPORT");
    if (const char *n = getenv("FROSTWEND_FAIL_ALLOCATION"))
        failing = strtol(n, nullptr, 10);
    resolving = false;
    resolved = true;
}

// With frames set, the calls that led here follow the text, one a line, innermost first.
void Report(const char *text, bool frames = false)
{
    if (!reportPath || !real.open)
        return;
    const int fd = real.open(reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const ssize_t written = write(fd, text, strlen(text));
    (void)written;
    if (frames) {
        void *calls[64];
        backtrace_symbols_fd(calls, backtrace(calls, 64), fd);
    }
    close(fd);
}

// Whether this allocation is the one to fail.
bool Fails()
{
    if (!armed)
        return false;
    if (++counted != failing)
        return false;
    Report("fired\n", true);
    errno = ENOMEM;
    return true;
}

void ArmIf(const char *wanted, const char *path, int result)
{
    if (armed || result < 0 || !wanted || !path || strcmp(wanted, path) != 0)
        return;
    // The first backtrace loads the unwinder, which allocates; the one taken when the failure fires must not.
    void *calls[1];
    backtrace(calls, 1);
    armed = true;
}

__attribute__((destructor)) void ReportCount()
{
    if (!armed)
        return;
    char line[64];
    snprintf(line, sizeof line, "armed %ld\n", counted);
    Report(line);
}

mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

void *malloc(size_t size)
{
    ResolveAll();
    if (!real.malloc)
        return BootstrapAllocate(size);
    return Fails() ? nullptr : real.malloc(size);
}

void *calloc(size_t count, size_t size)
{
    ResolveAll();
    if (!real.calloc)
        return count != 0 && size > size_t(-1) / count ? nullptr : BootstrapAllocate(count * size);
    return Fails() ? nullptr : real.calloc(count, size);
}

void *realloc(void *p, size_t size)
{
    ResolveAll();
    if (FromBootstrap(p)) {
        void *moved = malloc(size);
        if (moved)
            memcpy(moved, p,
                   size < size_t(bootstrap + sizeof bootstrap - static_cast<char *>(p))
                       ? size
                       : size_t(bootstrap + sizeof bootstrap - static_cast<char *>(p)));
        return moved;
    }
    if (!real.realloc)
        return p ? nullptr : BootstrapAllocate(size);
    return Fails() ? nullptr : real.realloc(p, size);
}

void free(void *p)
{
    if (FromBootstrap(p))
        return;
    ResolveAll();
    if (real.free)
        real.free(p);
}

void *aligned_alloc(size_t alignment, size_t size)
{
    ResolveAll();
    return Fails() ? nullptr : real.alignedAlloc(alignment, size);
}

void *memalign(size_t alignment, size_t size)
{
    ResolveAll();
    return Fails() ? nullptr : real.memalign(alignment, size);
}

int posix_memalign(void **p, size_t alignment, size_t size)
{
    ResolveAll();
    return Fails() ? ENOMEM : real.posixMemalign(p, alignment, size);
}

int open(const char *path, int flags, ...)
{
    ResolveAll();
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    const int fd = real.open(path, flags, mode);
    ArmIf(afterOpen, path, fd);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    ResolveAll();
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    const int fd = real.open64(path, flags, mode);
    ArmIf(afterOpen, path, fd);
    return fd;
}

int openat(int folder, const char *path, int flags, ...)
{
    ResolveAll();
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    const int fd = real.openat(folder, path, flags, mode);
    ArmIf(afterOpen, path, fd);
    return fd;
}

int openat64(int folder, const char *path, int flags, ...)
{
    ResolveAll();
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    const int fd = real.openat64(folder, path, flags, mode);
    ArmIf(afterOpen, path, fd);
    return fd;
}

int rename(const char *from, const char *to)
{
    ResolveAll();
    const int result = real.rename(from, to);
    ArmIf(afterPublish, to, result);
    return result;
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    ResolveAll();
    const int result = real.renameat(fromFolder, from, toFolder, to);
    ArmIf(afterPublish, to, result);
    return result;
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags)
{
    ResolveAll();
    const int result = real.renameat2(fromFolder, from, toFolder, to, flags);
    ArmIf(afterPublish, to, result);
    return result;
}

int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    ResolveAll();
    const int result = real.linkat(fromFolder, from, toFolder, to, flags);
    ArmIf(afterPublish, to, result);
    return result;
}

} // extern "C"
