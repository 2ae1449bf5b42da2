#include "ui/Fonts.h"

#include <QFontInfo>
#include <QStringList>

void InstallFontSubstitutes()
{
    // The static initialiser runs once per process, so repeated calls cost nothing. Each list is
    // in order of preference.
    static const bool done = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                    QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(QStringLiteral("Arial"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                    QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"),
                                    QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    (void)done;
}

QFont FormFont()
{
    InstallFontSubstitutes();
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8);
    // QFontInfo gives the matched family, not the requested one: with Liberation Sans the size
    // drops to 7.5, while Microsoft Sans Serif keeps 8.
    const QString family = QFontInfo(font).family();
    if (family != QLatin1String("MS Sans Serif") && family != QLatin1String("Microsoft Sans Serif"))
        font.setPointSizeF(7.5);
    return font;
}
