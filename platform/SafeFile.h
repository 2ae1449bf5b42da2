#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

class QFile;
class QFileDevice;

// Why a publish must not go ahead, as the one who asked for it sees it at the last moment.
struct Objection
{
    enum Kind
    {
        None,
        Changed, // a file the run read or is to replace is no longer what it was
        Stopped, // a signal asked the program to stop
    };
    Kind kind = None;
    QString reason;
};

// The new text of a file, written to a temporary file beside it, which takes the file's place only when
// published. Publishing puts the text on the disk first, with what the old file had besides its text; then
// checks that what stands at the target is still what the caller expected there (that file, unchanged, or
// nothing) and asks the caller for a last objection; then gives the temporary file the target's name
// (replacing the old file, or making a new one without ever replacing a file that appeared meanwhile); and
// syncs the folder, so that the new name survives a power cut. Only then is it done. On any failure before
// the name is given, the target is as it was and the temporary file is gone, or named in the reason when
// the folder would not let it go.
//
// With a backup asked for, the file that is replaced is kept under its name followed by a suffix: after the
// last checks a second name (a hard link, or a synced copy where the file system has no links) is made beside
// it under a temporary name and renamed over the backup's name, replacing an old backup in one step; only
// then does the new text take the target's name. The old text is under one of the two names at every
// moment, and one folder sync covers both. A backup that cannot be made leaves everything as it was.
class SafeFile
{
public:
    // Makes the file a temporary file is written through, not yet named or open; in tests one that fails
    // part-way, as a full disk does. Unset, or null from it: a plain QFile.
    using TemporaryFactory = std::function<std::unique_ptr<QFile>()>;

    // expected: what stands at target now, as the caller found it when it planned the write.
    SafeFile(const QString &target, const FileIdentity &expected, TemporaryFactory makeTemporary = {});
    ~SafeFile(); // drops the temporary file unless published
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;

    // Keeps a file that is replaced as its name followed by suffix (no separator in it); empty: no backup.
    void keepBackup(const QString &suffix);
    // Where the file that target names is kept with the suffix: beside the file a link leads to.
    static QString BackupName(const QString &target, const QString &suffix);

    // Checks the target (and the backup's name) and creates the temporary file.
    bool open();
    // Appends bytes. After a failure it writes nothing more and returns false.
    bool write(QByteArrayView text);
    // The steps above. lastCheck is asked once the text is on the disk, just before the name is given.
    // ownerNote gets what a replaced file had that could not be kept, and why.
    bool publish(const std::function<Objection()> &lastCheck, QString &ownerNote);

    // The new text holds the target's name; after a failed folder sync, without being known to last.
    bool published() const { return m_published; }
    // The failure was an objection: nothing was written, as something changed or a stop came.
    Objection::Kind objection() const { return m_objection; }
    QString errorString() const { return m_error; }

private:
    void discard();
    bool fail(const QString &reason);
    QString checkTarget() const;
    QString checkBackup() const;
    bool makeBackup();
    bool copyBackup();
    bool backupFailed(const QString &reason);
    bool giveName();
    bool replaceTarget(QString &reason);
    QString leftTemporaryNote();

    QString m_target; // links resolved: the file whose name the text takes
    FileIdentity m_expected;
    TemporaryFactory m_makeTemporary;
    std::unique_ptr<QFile> m_file;
    QString m_temporaryName;
    QString m_backup;    // empty for none
    QByteArray m_folder; // encoded before the name is given, so that the folder's sync needs no memory
    bool m_published = false;
    bool m_holdsOld = false; // the temporary name holds the replaced file, once the two were swapped
    Objection::Kind m_objection = Objection::None;
    QString m_error;
};

// What differs by system: each is one call, or a few, of the system's own, with its reason on failure.
namespace SafeFileSystem {
// Creates and opens the file for writing, unbuffered (every write reaches the system at once and its failure
// is seen there), failing when anything stands at its name; on Unix for its owner alone, until it is given
// what it is to have.
bool CreateTemporary(QFile &file);
// Puts the file's bytes and attributes on the disk, and waits for it.
bool SyncFile(QFileDevice &file, QString &reason);
// Gives from the name of target, replacing the file there.
bool Replace(const QString &from, const QString &target, QString &reason);
enum class Exchanged
{
    Done,
    Unsupported, // by the system or the file system; nothing was done
    Failed,
};
// Swaps the names of from and target in one step: the file that stood at target then stands at from.
Exchanged Exchange(const QString &from, const QString &target, QString &reason);
// Gives from the name of target, failing when anything stands there.
bool MakeNew(const QString &from, const QString &target, QString &reason);
enum class LinkResult
{
    Linked,
    Taken,      // a file of that name exists
    Impossible, // the file system gives this file no further name (no hard links, too many, another device)
    Failed,
};
// Gives the file at existing the further name link.
LinkResult Link(const QString &existing, const QString &link, QString &reason);
// Why the file name of path is too long for its folder's file system; empty when it fits.
QString NameTooLongReason(const QString &path);
// Puts the folder's names on the disk, where the system needs that done apart from its files'.
bool SyncFolder(const QByteArray &folder, QString &reason);
QByteArray EncodedFolder(const QString &path);
} // namespace SafeFileSystem
