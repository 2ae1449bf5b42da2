#pragma once

// A mission, its output and the folder they lie in, as a failed write must leave them; shared by the suites
// that make a write fail (the safe file's, the reader's and the whole program's).

#include "Attempt.h"
#include "FaultHelpers.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtTest>

inline QByteArray OldOutput(qsizetype bytes)
{
    QByteArray old;
    while (old.size() < bytes)
        old += "the old output, which must survive\n";
    return old;
}

inline QByteArray Row(Front front, Target target, const char *name = nullptr)
{
    QByteArray row = QByteArray(FrontName(front)) + ": " + TargetName(target);
    if (name)
        row = QByteArray(FrontName(front)) + ": " + name + ", " + TargetName(target);
    return row;
}

// What every failed write must leave behind.
struct Scene
{
    QString folder;
    QString source;
    QString output;
    QByteArray sourceBytes;
    QByteArray oldOutput; // empty: the output did not exist
    bool outputIsFolder = false;
    QStringList entries;
    qint64 freeBytes = -1;
};

inline Scene MakeScene(const QString &folder, Target target, qsizetype missionBytes)
{
    Scene scene;
    scene.folder = folder;
    scene.source = folder + QStringLiteral("/m.mis");
    scene.output = target == Target::SourceItself ? scene.source : folder + QStringLiteral("/m-CNV.mis");
    scene.sourceBytes = WinterMissionOf(missionBytes);
    if (!WriteFile(scene.source, scene.sourceBytes))
        scene.source.clear();
    if (target == Target::ExistingFile) {
        scene.oldOutput = OldOutput(missionBytes);
        if (!WriteFile(scene.output, scene.oldOutput))
            scene.source.clear();
    }
    return scene;
}

inline void Snapshot(Scene &scene)
{
    scene.entries = Entries(scene.folder);
    scene.freeBytes = FreeBytes(scene.folder);
}

inline void VerifyNothingLost(const Attempt &attempt, const Scene &scene, Target target, const QString &reason,
                              bool sameFreeSpace)
{
    QVERIFY2(attempt.failed, attempt.detail);
    QVERIFY2(!attempt.successShown, attempt.detail);
    QVERIFY2(!attempt.pathsCleared, attempt.detail);
    QVERIFY2(attempt.bufferEmpty, attempt.detail);
    QVERIFY2(attempt.progressGone, attempt.detail);
    QVERIFY2(attempt.report.contains(QDir::toNativeSeparators(scene.output)), qPrintable(attempt.report));
    QVERIFY2(attempt.report.contains(reason), qPrintable(attempt.report));

    QCOMPARE(Entries(scene.folder), scene.entries);
    const auto source = ReadFile(scene.source);
    QVERIFY(source);
    QVERIFY2(*source == scene.sourceBytes, "the source changed");
    if (target == Target::ExistingFile) {
        const auto output = ReadFile(scene.output);
        QVERIFY(output);
        QVERIFY2(*output == scene.oldOutput, "the old output changed");
    } else if (scene.outputIsFolder) {
        QVERIFY(QFileInfo(scene.output).isDir());
        QCOMPARE(Entries(scene.output), QStringList());
    } else if (target == Target::NewFile) {
        QVERIFY(!QFileInfo::exists(scene.output));
    }
    // Nothing unnamed is kept either, such as a temporary file that was unlinked but not closed.
    if (sameFreeSpace)
        QCOMPARE(FreeBytes(scene.folder), scene.freeBytes);
}
