#include "core/RowBuffer.h"

#include <QtTest>

namespace {

QList<QByteArray> Rows(const RowBuffer &buffer)
{
    QList<QByteArray> rows;
    for (qsizetype i = 0; i < buffer.count(); ++i)
        rows.append(buffer.row(i).toByteArray());
    return rows;
}

} // namespace

// The output buffer of a run: rows in order, each followed by the mission's terminator once one is set, and
// handed on in batches when an outlet takes them.
class TestRowBuffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_keepTheirOrderAndTheirParts_data()
    {
        QTest::addColumn<QByteArray>("terminator");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("no terminator") << QByteArray() << QByteArray("onetwothree4");
        QTest::newRow("LF") << QByteArray("\n") << QByteArray("one\ntwo\n\nthree4\n");
        QTest::newRow("CRLF") << QByteArray("\r\n") << QByteArray("one\r\ntwo\r\n\r\nthree4\r\n");
    }
    void rows_keepTheirOrderAndTheirParts()
    {
        QFETCH(QByteArray, terminator);
        QFETCH(QByteArray, text);
        RowBuffer buffer;
        buffer.setTerminator(terminator);
        buffer.append("one");
        buffer.append("tw", "o");
        buffer.append("");
        buffer.append("th", "ree", "4");
        // A row never holds its terminator, however the parts were given.
        QCOMPARE(Rows(buffer), (QList<QByteArray>{"one", "two", "", "three4"}));
        QCOMPARE(buffer.text().toByteArray(), text);
        QCOMPARE(buffer.byteCount(), text.size());
    }

    // Once the rows hold a batch, the outlet gets them, terminators included, and the buffer starts again.
    void outlet_takesEachBatchAndTheBufferStartsAgain()
    {
        QList<QByteArray> batches;
        RowBuffer buffer;
        buffer.setTerminator("\n");
        buffer.setOutlet(8, [&batches](QByteArrayView batch) { batches.append(batch.toByteArray()); });
        for (const char *row : {"abc", "def", "g", "hijklmnop", "q"})
            buffer.append(row);
        QCOMPARE(batches, (QList<QByteArray>{"abc\ndef\n", "g\nhijklmnop\n"}));
        QCOMPARE(Rows(buffer), QList<QByteArray>{"q"});
        QCOMPARE(buffer.text().toByteArray(), QByteArray("q\n"));
    }

    // reset empties the buffer for the rows to come, and keeps the outlet; clear lets the outlet go too.
    void resetAndClear_emptyTheBuffer()
    {
        int batches = 0;
        RowBuffer buffer;
        buffer.setOutlet(4, [&batches](QByteArrayView) { ++batches; });
        buffer.append("ab");
        buffer.reset();
        QVERIFY(buffer.isEmpty());
        QCOMPARE(buffer.byteCount(), 0);
        buffer.append("abcd");
        QCOMPARE(batches, 1);
        QVERIFY(buffer.isEmpty());

        buffer.append("ab");
        buffer.clear();
        QVERIFY(buffer.isEmpty());
        QVERIFY(buffer.text().isEmpty());
        buffer.append("abcdef");
        QCOMPARE(batches, 1);
        QCOMPARE(Rows(buffer), QList<QByteArray>{"abcdef"});
    }
};

QTEST_GUILESS_MAIN(TestRowBuffer)
#include "TestRowBuffer.moc"
