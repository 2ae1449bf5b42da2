#include "FileSystem.h"

#include <QFileDevice>
#include <QFileInfo>

#if defined(Q_OS_WIN)
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Writes the file's data out to its disk and waits for it; false with the reason when the system says
// it failed.
bool SyncData(int fd, QString &reason)
{
#if defined(Q_OS_WIN)
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle))
        return true;
    reason = qt_error_string(int(::GetLastError()));
    return false;
#else
    int result;
    do {
#if defined(Q_OS_LINUX)
        result = ::fdatasync(fd);
#else
        result = ::fsync(fd);
#endif
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    reason = qt_error_string(errno);
    return false;
#endif
}

} // namespace

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void StartWritingOut(QFileDevice &file, qint64 offset, qint64 length)
{
#if defined(Q_OS_LINUX)
    const int fd = file.handle();
    if (fd >= 0 && file.flush())
        ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE); // a failed hint changes nothing
#else
    Q_UNUSED(file);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

BackgroundFlush::BackgroundFlush(QFileDevice &file) : m_file(file) {}

BackgroundFlush::~BackgroundFlush()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundFlush::request()
{
    // The thread only syncs the descriptor; the file's buffer is this thread's to empty.
    const int fd = m_file.handle();
    if (fd < 0 || !m_file.flush())
        return; // the write that follows, or the final sync, reports what is wrong
    {
        const std::lock_guard lock(m_mutex);
        m_fd = fd;
        m_wanted = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

bool BackgroundFlush::finish(QString &reason)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_wanted && !m_running; });
    if (m_failure.isEmpty())
        return true;
    reason = m_failure;
    return false;
}

void BackgroundFlush::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_wanted || m_stop; });
        if (m_stop)
            return; // the file is being closed or dropped
        const int fd = m_fd;
        m_wanted = false;
        m_running = true;
        lock.unlock();
        QString reason;
        const bool synced = SyncData(fd, reason);
        lock.lock();
        m_running = false;
        if (!synced && m_failure.isEmpty())
            m_failure = reason;
        m_changed.notify_all();
    }
}
