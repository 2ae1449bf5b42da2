#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// True when path names an existing file (not a directory).
bool FileExists(const QString &path);

class QFileDevice;

// Has the system start writing the given range of an open file out to its disk now, without waiting for
// it, so that a later sync finds most of the file written already. Only a hint: where the system has no
// such call it does nothing.
void StartWritingOut(QFileDevice &file, qint64 offset, qint64 length);

// Writes what has been written to a file out to its disk on a thread of its own while the file is still
// being written, so that the sync that completes the file waits for little more than its last part. The
// file must stay open until finish() has returned or the flusher is gone.
class BackgroundFlush
{
public:
    explicit BackgroundFlush(QFileDevice &file);
    ~BackgroundFlush(); // waits for a flush under way
    BackgroundFlush(const BackgroundFlush &) = delete;
    BackgroundFlush &operator=(const BackgroundFlush &) = delete;

    // What has reached the file so far is to go out to the disk. Flushes the file's own buffer first,
    // on the calling thread. A request made while a flush runs is served by the next one.
    void request();
    // Waits for the flushes asked for. False with the system's reason when one failed: the data may then
    // be missing from the disk, and a later sync of the same file need not say so again.
    bool finish(QString &reason);

private:
    void run();

    QFileDevice &m_file;
    std::mutex m_mutex;
    int m_fd = -1;
    std::condition_variable m_changed;
    bool m_wanted = false, m_running = false, m_stop = false;
    QString m_failure;
    std::thread m_thread;
};
