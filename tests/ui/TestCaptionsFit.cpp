#include "MainWindowFixture.h"

#include "core/Messages.h"
#include "ui/frmAbout.h"
#include "ui/frmConvert.h"
#include "ui/Fonts.h"
#include "ui/frmObjSelect.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>

#include <functional>

using namespace Qt::StringLiterals;

// Every caption that a window shows is drawn whole in the font the windows are laid out for, with the fonts
// this machine has. scripts/test-package.sh runs it again with only the fonts that the package's
// dependencies bring, as a bare system has them.

namespace {

// What a caption needs and what its control gives it, in pixels, across or down.
struct Fit
{
    QString caption;
    QString what;
    int needed = 0;
    int room = 0;
};

int textWidth(const QWidget &widget, const QString &text)
{
    return widget.fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

QList<Fit> buttonFits(const QAbstractButton &button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(&button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(&button))
        contents = QStyle::SE_RadioButtonContents;
    const QRect room = button.style()->subElementRect(contents, &option, &button);
    return {{button.text(), u"wide"_s, textWidth(button, button.text()), room.width()}};
}

// The style places the title; the box clips it at its own edge.
QList<Fit> groupBoxFits(const QGroupBox &box)
{
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.textAlignment = box.alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    return {{box.title(), u"wide"_s, label.x() + textWidth(box, box.title()), box.width()}};
}

QList<Fit> labelFits(const QLabel &label)
{
    if (label.wordWrap())
        return {{label.text(), u"high"_s, label.heightForWidth(label.width()), label.height()}};
    return {{label.text(), u"wide"_s, label.sizeHint().width(), label.width()},
            {label.text(), u"high"_s, label.sizeHint().height(), label.height()}};
}

QList<Fit> captionFits(const QWidget &widget)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(&widget); button && !button->text().isEmpty())
        return buttonFits(*button);
    if (auto *box = qobject_cast<const QGroupBox *>(&widget); box && !box->title().isEmpty())
        return groupBoxFits(*box);
    if (auto *label = qobject_cast<const QLabel *>(&widget); label && !label->text().isEmpty())
        return labelFits(*label);
    return {};
}

// The captions of window that are cut, one line each, for the failure message.
QStringList cutCaptions(const QWidget &window)
{
    QStringList cuts;
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        // The panel that lies beyond the client area shows nothing.
        if (widget->visibleRegion().isEmpty())
            continue;
        for (const Fit &fit : captionFits(*widget)) {
            if (fit.needed > fit.room)
                cuts << u"%1 \"%2\": %3 px %4 in %5"_s.arg(widget->objectName(), fit.caption)
                            .arg(fit.needed)
                            .arg(fit.what)
                            .arg(fit.room);
        }
    }
    return cuts;
}

} // namespace

class TestCaptionsFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Qt for Windows on the offscreen platform looks for fonts in a folder of its own, which is empty.
        if (QFontInfo(FormFont()).family().isEmpty())
            QSKIP("this platform finds no font to measure with");
    }

    void everyWindow_captionsFitTheirControls_data();
    void everyWindow_captionsFitTheirControls();
};

using ShowWindow = std::function<void(MainWindowFixture &, const std::function<void(QWidget &)> &)>;
Q_DECLARE_METATYPE(ShowWindow)

void TestCaptionsFit::everyWindow_captionsFitTheirControls_data()
{
    QTest::addColumn<ShowWindow>("show");
    QTest::newRow("frmMain") << ShowWindow([](MainWindowFixture &f, const auto &check) {
        auto window = f.window();
        window->show();
        check(*window);
    });
    QTest::newRow("frmAbout") << ShowWindow([](MainWindowFixture &f, const auto &check) {
        frmAbout about(*f.registry, f.launcher, f.messages);
        about.show();
        check(about);
    });
    for (const QString &phase : {Phase::Converting(), Phase::Writing()}) {
        QTest::newRow(qPrintable(u"frmConvert, "_s + phase))
            << ShowWindow([phase](MainWindowFixture &f, const auto &check) {
                   auto window = f.window();
                   frmConvert progress(*window);
                   progress.setAction(phase);
                   progress.showWindow();
                   check(progress);
               });
    }
    QTest::newRow("frmObjSelect") << ShowWindow([](MainWindowFixture &f, const auto &check) {
        auto window = f.window();
        frmObjSelect select(window.get());
        select.show();
        check(select);
    });
}

void TestCaptionsFit::everyWindow_captionsFitTheirControls()
{
    QFETCH(ShowWindow, show);
    MainWindowFixture f;
    bool exposed = false;
    QStringList cuts;
    QString font;
    show(f, [&](QWidget &window) {
        exposed = QTest::qWaitForWindowExposed(&window);
        cuts = cutCaptions(window);
        const QFontInfo info(window.font());
        font = u"%1 %2 pt"_s.arg(info.family()).arg(info.pointSizeF());
    });
    QVERIFY(exposed);
    qInfo("drawn in %s", qPrintable(font));
    QVERIFY2(cuts.isEmpty(), qPrintable(u"cut in %1:\n"_s.arg(font) + cuts.join(u'\n')));
}

QTEST_MAIN(TestCaptionsFit)
#include "TestCaptionsFit.moc"
