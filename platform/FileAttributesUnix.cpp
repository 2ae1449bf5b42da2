#include "platform/FileAttributes.h"

#include <QFile>
#include <QFileDevice>
#include <QStringList>
#include <QtEndian>

#include <cerrno>
#include <cstddef>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <utility>
#include <vector>

// The access control list is copied as the extended attribute the kernel keeps it in, like any other, so
// it needs no ACL library and comes over byte for byte; only the entry of the owning group is ever read
// or changed (GroupEntryAt).

namespace {

constexpr char AccessAcl[] = "system.posix_acl_access";

struct Attribute
{
    QByteArray name;
    QByteArray value;
};

// Reads through read(buffer, size) as the xattr calls want it: first the size, then the bytes, and once
// more if they grew in between. False with errno set.
template <typename Read> bool ReadSized(Read read, QByteArray &bytes)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return false;
        bytes.resize(size);
        const ssize_t got = read(bytes.data(), size_t(bytes.size()));
        if (got >= 0 && got <= bytes.size()) {
            bytes.resize(got);
            return true;
        }
        if (got >= 0)
            errno = ERANGE;
        else if (errno != ERANGE)
            return false;
    }
    return false;
}

QString AttributeItem(const QByteArray &name, int error)
{
    const QString what = name == AccessAcl ? QStringLiteral("its access control list")
                                           : QStringLiteral("its extended attribute %1").arg(QString::fromUtf8(name));
    return QStringLiteral("%1 (%2)").arg(what, qt_error_string(error));
}

// The extended attributes of the file at path; those that cannot be read go to lost.
std::vector<Attribute> ReadAttributes(const QByteArray &path, QStringList &lost)
{
    QByteArray names;
    if (!ReadSized([&](char *buffer, size_t size) { return ::listxattr(path.constData(), buffer, size); }, names)) {
        if (errno != ENOTSUP) // a file system without them has none to keep
            lost.append(QStringLiteral("its extended attributes (%1)").arg(qt_error_string(errno)));
        return {};
    }
    std::vector<Attribute> attributes;
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        Attribute attribute{name, {}};
        const auto read = [&](char *buffer, size_t size) {
            return ::getxattr(path.constData(), name.constData(), buffer, size);
        };
        if (ReadSized(read, attribute.value))
            attributes.push_back(std::move(attribute));
        else if (errno != ENODATA) // removed since it was listed
            lost.append(AttributeItem(name, errno));
    }
    return attributes;
}

// Where the rights of the owning group's entry lie in an access control list as the kernel stores it
// (a version, then entries of tag, rights and id, little-endian); -1 when it has none.
qsizetype GroupEntryAt(const QByteArray &acl)
{
    constexpr qsizetype header = sizeof(posix_acl_xattr_header);
    constexpr qsizetype entry = sizeof(posix_acl_xattr_entry);
    if (acl.size() < header || qFromLittleEndian<quint32>(acl.constData()) != POSIX_ACL_XATTR_VERSION)
        return -1;
    for (qsizetype at = header; at + entry <= acl.size(); at += entry) {
        if (qFromLittleEndian<quint16>(acl.constData() + at + offsetof(posix_acl_xattr_entry, e_tag)) == ACL_GROUP_OBJ)
            return at + qsizetype(offsetof(posix_acl_xattr_entry, e_perm));
    }
    return -1;
}

struct OwnersKept
{
    bool owner = true;
    bool group = true;
};

OwnersKept KeepOwners(int fd, const struct stat &old, const struct stat &written, QStringList &lost)
{
    OwnersKept kept;
    if ((old.st_uid == written.st_uid && old.st_gid == written.st_gid) || ::fchown(fd, old.st_uid, old.st_gid) == 0)
        return kept;
    const QString reason = qt_error_string(errno);
    kept.owner = old.st_uid == written.st_uid;
    kept.group = old.st_gid == written.st_gid || ::fchown(fd, uid_t(-1), old.st_gid) == 0;
    if (kept.group)
        lost.append(QStringLiteral("its owner (%1), so the file now belongs to the user who converted it").arg(reason));
    else if (kept.owner)
        lost.append(QStringLiteral("its group (%1), whose rights no other group gets").arg(reason));
    else
        lost.append(QStringLiteral("its owner and group (%1), so the file now belongs to the user who converted it, "
                                   "and no other group gets its group's rights")
                        .arg(reason));
    return kept;
}

// The mode to give the file. With its owner and group kept it is the old one. A new owner or group changes
// who each set of rights applies to, so those are cut until no one gains a right: the old owner may now be
// one of the others or of the group, so neither may have more than it had, and the file would run as the
// new owner (setuid); the old group's members may now be others, who may have no more than the group had,
// and the new group may not take the old group's rights, nor setgid. With an access control list, the
// group's bits of the mode are its mask, which also limits the named entries; the owning group's own entry
// is cut in the list instead (KeepOwnerModeAndAttributes).
mode_t NarrowedMode(mode_t mode, OwnersKept kept, mode_t groupRights, bool hasAcl)
{
    const mode_t owner = (mode >> 6) & 7;
    mode_t group = (mode >> 3) & 7;
    mode_t other = mode & 7;
    mode_t special = mode & (S_ISUID | S_ISGID | S_ISVTX);
    if (!kept.owner) {
        special &= ~mode_t(S_ISUID);
        group &= owner;
        other &= owner;
    }
    if (!kept.group) {
        special &= ~mode_t(S_ISGID);
        other &= groupRights;
        if (!hasAcl)
            group = 0;
    }
    return special | owner << 6 | group << 3 | other;
}

QString ModeText(mode_t mode)
{
    return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0'));
}

} // namespace

bool KeepOwnerModeAndAttributes(QFileDevice &file, const QString &path, QString &note)
{
    // Text still buffered would be written after the mode is set, and a write clears setuid, setgid and
    // file capabilities.
    file.flush();
    const QByteArray name = QFile::encodeName(path);
    struct stat old = {}, written = {};
    const int fd = file.handle();
    if (::stat(name.constData(), &old) != 0 || fd < 0 || ::fstat(fd, &written) != 0)
        return true; // nothing to keep, or nothing to give it to; the commit tells what is wrong

    QStringList lost;
    // The owner first: a change of owner clears setuid, setgid and the capabilities attribute.
    const OwnersKept kept = KeepOwners(fd, old, written, lost);

    std::vector<Attribute> attributes = ReadAttributes(name, lost);
    mode_t groupRights = (old.st_mode >> 3) & 7; // of the owning group; with an ACL, its entry under the mask
    bool hasAcl = false;
    for (Attribute &attribute : attributes) {
        const qsizetype at = attribute.name == AccessAcl ? GroupEntryAt(attribute.value) : -1;
        if (at < 0)
            continue;
        hasAcl = true;
        groupRights &= qFromLittleEndian<quint16>(attribute.value.constData() + at);
        if (!kept.group)
            qToLittleEndian<quint16>(0, attribute.value.data() + at);
    }
    // The temporary file took the folder's default ACL, if it has one; the replaced file may have had none.
    if (!hasAcl && ::fremovexattr(fd, AccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
        lost.append(AttributeItem(AccessAcl, errno));
    for (const Attribute &attribute : attributes) {
        if (::fsetxattr(fd, attribute.name.constData(), attribute.value.constData(), size_t(attribute.value.size()),
                        0) != 0)
            lost.append(AttributeItem(attribute.name, errno));
    }

    // The mode last: setting the ACL sets the mode's bits from it, and setting the mode rewrites the ACL's
    // mask and other entries, to what the list has already.
    const mode_t mode = NarrowedMode(old.st_mode, kept, groupRights, hasAcl);
    const int modeError = ::fchmod(fd, mode) == 0 ? 0 : errno;
    struct stat now = {};
    if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != (old.st_mode & 07777)) {
        QString item = QStringLiteral("its mode %1, now %2").arg(ModeText(old.st_mode), ModeText(now.st_mode));
        if (modeError != 0)
            item += QStringLiteral(" (%1)").arg(qt_error_string(modeError));
        else if (mode != (old.st_mode & 07777))
            item += QStringLiteral(", so that no one gains a right");
        lost.append(item);
    }

    if (old.st_nlink > 1) {
        const auto others = qulonglong(old.st_nlink - 1);
        lost.append(others == 1
                        ? QStringLiteral("its 1 other name (a hard link), which keeps the old text")
                        : QStringLiteral("its %1 other names (hard links), which keep the old text").arg(others));
    }
    note = lost.join(QLatin1String("; "));
    return lost.isEmpty();
}
