#include "platform/SafeFile.h"

#include "platform/FileAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <new>

namespace {

// A temporary name always fits the system's limit on a name (255 bytes or characters), however long the
// target's: it keeps no more of the target's name than lets the user tell whose it is.
constexpr qsizetype KeptNameChars = 40;

// A name beside the target that no file is likely to have: the start of the target's name and six random
// letters or digits. The new text's temporary file has one, and so has the old file's second name or copy.
QString TemporaryName(const QString &target)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QFileInfo info(target);
    QString name = info.fileName().left(KeptNameChars) + QLatin1Char('.');
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return QDir(info.absolutePath()).filePath(name);
}

bool Occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Names the file after the target and creates it; a name taken meanwhile is tried again with other letters,
// any other failure is the folder's.
bool CreateBeside(const QString &target, QFile &file)
{
    for (int tries = 0;; ++tries) {
        file.setFileName(TemporaryName(target));
        if (SafeFileSystem::CreateTemporary(file))
            return true;
        if (!Occupied(file.fileName()) || tries == 100)
            return false;
    }
}

// The old file's text and what it had besides, on the disk, in copy, which is closed after.
bool CopyText(QFile &old, QFile &copy, QString &reason)
{
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 read = 0; (read = old.read(chunk.data(), chunk.size())) != 0;) {
        if (read < 0 || !WriteAll(copy, QByteArrayView(chunk.constData(), read))) {
            reason = read < 0 ? old.errorString() : copy.errorString();
            return false;
        }
    }
    QString note; // a copy that keeps less than the old file had is still the old text
    KeepOwnerModeAndAttributes(copy, old.fileName(), note);
    if (!SafeFileSystem::SyncFile(copy, reason))
        return false;
    copy.close();
    reason = copy.errorString();
    return copy.error() == QFileDevice::NoError;
}

// Why the temporary file beside the target could not be made. Where the folder is what may not be written,
// the system's word alone would seem to be about the file, which the user may well be allowed to write.
QString OpenFailure(const QString &path, const QString &reason)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    const QString folderReason = folder.isDir() ? WriteAccessReason(folder.filePath()) : QString();
    if (folderReason.isEmpty())
        return reason;
    return QStringLiteral("The folder %1 cannot be written (%2), and the new text is written to a temporary file "
                          "in that folder before it takes the file's place.")
        .arg(QDir::toNativeSeparators(folder.filePath()), folderReason);
}

// The file a path leads to: a link is written through, and stays the link it was.
QString ResolvedTarget(const QString &target)
{
    const QFileInfo info(target);
    if (info.isSymLink() && info.exists())
        return info.canonicalFilePath();
    return target;
}

} // namespace

SafeFile::SafeFile(const QString &target, const FileIdentity &expected, TemporaryFactory makeTemporary)
    : m_target(ResolvedTarget(target)), m_expected(expected), m_makeTemporary(std::move(makeTemporary))
{
}

SafeFile::~SafeFile()
{
    discard();
}

void SafeFile::keepBackup(const QString &suffix)
{
    m_backup = suffix.isEmpty() ? QString() : m_target + suffix;
}

QString SafeFile::BackupName(const QString &target, const QString &suffix)
{
    return ResolvedTarget(target) + suffix;
}

// Closes and removes the temporary file, unless it has taken the target's name. Removing needs a little
// memory, which may have just run out; it is tried once more, as this runs in the destructor too.
void SafeFile::discard()
{
    m_file.reset();
    for (int tries = 0; tries < 2 && (!m_published || m_holdsOld) && !m_temporaryName.isEmpty(); ++tries) {
        try {
            if (QFile::remove(m_temporaryName))
                m_temporaryName.clear();
            return;
        } catch (const std::bad_alloc &) {
        }
    }
}

bool SafeFile::fail(const QString &reason)
{
    if (m_error.isEmpty())
        m_error = reason;
    discard();
    return false;
}

// Why what stands at the target cannot be replaced by a plain file of this program's.
QString SafeFile::checkTarget() const
{
    if (QString reason = UnresolvedLinkReason(m_target); !reason.isEmpty())
        return reason;
    // A device, a pipe or a socket would be replaced by a plain file.
    if (QString reason = NotAFileReason(m_target); !reason.isEmpty())
        return reason;
    // The temporary file could replace a file that may not be written; refuse what is protected, with the
    // system's reason (an immutable file, a read-only file system).
    if (const QString reason = WriteAccessReason(m_target); !reason.isEmpty()) {
        const bool protectedByItsRights = !QFileInfo(m_target).permission(QFileDevice::WriteOwner);
        return protectedByItsRights ? QStringLiteral("The file is read-only.") : reason;
    }
    return {};
}

// Why the backup cannot take its name, told before anything is converted.
QString SafeFile::checkBackup() const
{
    if (m_backup.isEmpty() || !m_expected.exists)
        return {};
    const QFileInfo info(m_backup);
    QString reason = SafeFileSystem::NameTooLongReason(m_backup);
    if (reason.isEmpty() && info.isDir())
        reason = QStringLiteral("a folder has that name");
    else if (reason.isEmpty() && info.exists() && !info.isFile())
        reason = QStringLiteral("something that is not a regular file has that name");
    if (reason.isEmpty())
        return {};
    return QStringLiteral("The backup %1 cannot be made: %2").arg(QDir::toNativeSeparators(m_backup), reason);
}

bool SafeFile::open()
{
    if (const QString reason = checkTarget(); !reason.isEmpty())
        return fail(reason);
    if (const QString reason = checkBackup(); !reason.isEmpty())
        return fail(reason);
    m_file = m_makeTemporary ? m_makeTemporary() : nullptr;
    if (!m_file)
        m_file = std::make_unique<QFile>();
    if (!CreateBeside(m_target, *m_file))
        return fail(OpenFailure(m_target, m_file->errorString()));
    m_temporaryName = m_file->fileName();
    if (!m_expected.exists)
        GiveNewFileRights(*m_file);
    return true;
}

bool SafeFile::write(QByteArrayView text)
{
    if (!m_file)
        return false;
    return WriteAll(*m_file, text) || fail(m_file->errorString());
}

bool SafeFile::publish(const std::function<Objection()> &lastCheck, QString &ownerNote)
{
    if (!m_file)
        return false;
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError)
        return fail(m_file->errorString());
    if (m_expected.exists && !KeepOwnerModeAndAttributes(*m_file, m_target, ownerNote) && ownerNote.isEmpty())
        ownerNote = QStringLiteral("unknown reason");
    // Nothing takes the target's place before its bytes are on the disk: a sync that fails may have lost them.
    if (QString reason; !SafeFileSystem::SyncFile(*m_file, reason))
        return fail(reason);
    if (const Objection objection = lastCheck ? lastCheck() : Objection(); objection.kind != Objection::None) {
        m_objection = objection.kind;
        return fail(objection.reason);
    }
    // What stands at the target was looked at when the write was planned; while the mission was converted
    // it may have been saved again, replaced, made, or turned into a folder or a protected file.
    if (!(IdentityOf(m_target) == m_expected)) {
        m_objection = Objection::Changed;
        return fail(m_expected.exists ? QStringLiteral("It changed while the mission was converted.")
                                      : QStringLiteral("Another program made it while the mission was converted."));
    }
    if (const QString reason = checkTarget(); !reason.isEmpty())
        return fail(reason);
    // Windows gives no open file another name; closing also tells of a write that only now failed (NFS).
    m_file->close();
    if (m_file->error() != QFileDevice::NoError)
        return fail(m_file->errorString());
    m_folder = SafeFileSystem::EncodedFolder(m_target);
    return makeBackup() && giveName();
}

// The old file takes the backup's name as well as its own, so that the old text keeps a name throughout.
bool SafeFile::makeBackup()
{
    if (m_backup.isEmpty() || !m_expected.exists)
        return true;
    // A backup that is the file itself, as a hard link, holds the old text already (and a rename between two
    // names of one file would do nothing, leaving the temporary name).
    if (!QFileInfo(m_backup).isSymLink() && IdentityOf(m_backup).sameFileAs(m_expected))
        return true;
    QString reason, link;
    SafeFileSystem::LinkResult linked = SafeFileSystem::LinkResult::Taken;
    for (int tries = 0; tries < 100 && linked == SafeFileSystem::LinkResult::Taken; ++tries) {
        link = TemporaryName(m_target);
        linked = SafeFileSystem::Link(m_target, link, reason);
    }
    if (linked == SafeFileSystem::LinkResult::Impossible)
        return copyBackup();
    if (linked != SafeFileSystem::LinkResult::Linked)
        return backupFailed(reason);
    if (SafeFileSystem::Replace(link, m_backup, reason))
        return true;
    if (!QFile::remove(link))
        reason += QStringLiteral("; its temporary name %1 is left beside it").arg(QDir::toNativeSeparators(link));
    return backupFailed(reason);
}

// Where the file system has no hard links: a copy, on the disk before it takes the backup's name, with what
// the old file had, readable by its owner alone until then.
bool SafeFile::copyBackup()
{
    QFile old(m_target);
    if (!old.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return backupFailed(old.errorString());
    QFile copy;
    if (!CreateBeside(m_target, copy))
        return backupFailed(copy.errorString());
    QString reason;
    if (CopyText(old, copy, reason) && SafeFileSystem::Replace(copy.fileName(), m_backup, reason))
        return true;
    copy.close();
    if (!copy.remove())
        reason += QStringLiteral("; its copy %1 is left beside it").arg(QDir::toNativeSeparators(copy.fileName()));
    return backupFailed(reason);
}

bool SafeFile::backupFailed(const QString &reason)
{
    return fail(QStringLiteral("The backup %1 could not be made (%2), so nothing was replaced")
                    .arg(QDir::toNativeSeparators(m_backup), reason) +
                leftTemporaryNote());
}

// Where the system can swap two names, the old file takes the temporary name in the same step as the new
// text takes the target's: a file saved over the target after the last look then shows, and is put back.
bool SafeFile::replaceTarget(QString &reason)
{
    using SafeFileSystem::Exchanged;
    switch (SafeFileSystem::Exchange(m_temporaryName, m_target, reason)) {
    case Exchanged::Unsupported:
        return SafeFileSystem::Replace(m_temporaryName, m_target, reason);
    case Exchanged::Failed:
        return false;
    case Exchanged::Done:
        break;
    }
    // From here the new text holds the name, whatever memory or the checks below may do, and the old file
    // the temporary name.
    m_published = true;
    m_holdsOld = true;
    // The swap gave the old file a new change time; which file it is, its size and its text's time stay.
    const FileIdentity displaced = IdentityOf(m_temporaryName);
    if (displaced.sameFileAs(m_expected) && displaced.size == m_expected.size &&
        displaced.modified == m_expected.modified) {
        discard();
        m_holdsOld = false;
        return true;
    }
    m_objection = Objection::Changed;
    if (SafeFileSystem::Exchange(m_temporaryName, m_target, reason) == Exchanged::Done) {
        m_published = false;
        m_holdsOld = false;
        reason = QStringLiteral("It changed while the mission was converted.");
        return false;
    }
    // Theirs is under the temporary name now, which must not go with the temporary file: the name is forgotten.
    reason = QStringLiteral("It changed while the mission was converted, and could not be put back (%1); it is now %2")
                 .arg(reason, QDir::toNativeSeparators(m_temporaryName));
    m_temporaryName.clear();
    return false;
}

bool SafeFile::giveName()
{
    QString reason;
    const bool named =
        m_expected.exists ? replaceTarget(reason) : SafeFileSystem::MakeNew(m_temporaryName, m_target, reason);
    if (!named) {
        if (!m_expected.exists && IdentityOf(m_target).exists) {
            m_objection = Objection::Changed;
            reason = QStringLiteral("Another program made it while the mission was converted.");
        }
        return fail(reason + leftTemporaryNote());
    }
    m_published = true;
    m_file.reset();
    if (!SafeFileSystem::SyncFolder(m_folder, reason)) {
        m_error = QStringLiteral("The new text has taken the file's place, but its folder could not be put on the "
                                 "disk (%1), so a power cut may still undo it.")
                      .arg(reason);
        return false;
    }
    return true;
}

// A folder that lets files be made but none removed keeps a temporary file that failed to take the target's
// place; the user is told its name.
QString SafeFile::leftTemporaryNote()
{
    discard();
    if (m_temporaryName.isEmpty() || !QFileInfo::exists(m_temporaryName))
        return {};
    return QStringLiteral("; its temporary file %1 is left beside it").arg(QDir::toNativeSeparators(m_temporaryName));
}
