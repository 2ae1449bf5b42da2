#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// Zeroed memory for a block that is filled once and then read, as the name tables and their index are.
// Where the system offers it, a large block is asked to be backed by large pages, so that filling it
// faults in a page every 2 MB rather than every 4 KB. Returns nullptr when there is no memory. Free with
// FreeZeroed and the same size.
void *AllocateZeroed(std::size_t bytes);
void FreeZeroed(void *block, std::size_t bytes);

// An array of a plain type that reads as zeros and is only given memory pages where it is written: a large
// one is then filled by the threads that write its parts, not cleared by one thread first. A large one is
// given large pages where the system allows it.
template <typename T> class ZeroedArray
{
public:
    ZeroedArray() = default;
    explicit ZeroedArray(size_t size)
        : m_data(static_cast<T *>(size <= SIZE_MAX / sizeof(T) ? AllocateZeroed(size * sizeof(T)) : nullptr),
                 Free{size}),
          m_size(size)
    {
        if (!m_data)
            throw std::bad_alloc();
    }
    T *data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    T &operator[](size_t i) const { return m_data.get()[i]; }

private:
    struct Free
    {
        size_t size = 0;
        void operator()(T *data) const { FreeZeroed(data, size * sizeof(T)); }
    };
    std::unique_ptr<T[], Free> m_data;
    size_t m_size = 0;
};
