// Draws Frostwend's pictures. The PNG and ICO files beside this source are its output and are kept in the
// repository; change a picture here and run the target frostwend_pictures to draw them all anew.
//
//   frostwend-16/32/48.png, frostwend.ico   the program icon: a disc, left half sun, right half snowflake
//   objselect.png                           the object selection window: left summer day, right winter night
//   object1.png ... object6.png             the six pictures of the object selection window

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A new QImage holds undefined pixels, so it is cleared before anything is painted over it.
QImage canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Reduces a picture to an indexed one of at most `colours` entries (alpha included), the form the old
// desktop's icons had: the most frequent colours are kept and every pixel takes the nearest of them.
QImage indexed(const QImage &source, int colours)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Nearly transparent pixels count as one fully transparent colour, so that faint edge
            // shades do not use up the table. The second pass below must fold them in the same
            // way.
            QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 16)
                pixel = qRgba(0, 0, 0, 0);
            ++counts[pixel];
        }
    std::vector<std::pair<int, QRgb>> byCount;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byCount.emplace_back(it.value(), it.key());
    // Most frequent first. Equal counts are ordered by colour value, because the order in which a
    // QHash is walked can differ between runs and the pictures should come out the same.
    std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QList<QRgb> table;
    for (const auto &[count, colour] : byCount) {
        // A picture with no more colours than this keeps them all, and is then reproduced exactly
        // apart from the folded pixels.
        if (table.size() == colours)
            break;
        table += colour;
    }
    const auto distance = [](QRgb a, QRgb b) {
        const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b),
                  da = qAlpha(a) - qAlpha(b);
        // A squared distance in which alpha weighs double: a difference of 10 in red and 10 in
        // alpha gives 100 + 200 = 300.
        return dr * dr + dg * dg + db * db + 2 * da * da;
    };
    QImage out(image.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 16)
                pixel = qRgba(0, 0, 0, 0);
            // Only a strictly smaller distance replaces the best entry, so a tie goes to the
            // earlier and thus more frequent colour.
            int best = 0;
            for (int i = 1; i < table.size(); ++i)
                if (distance(pixel, table[i]) < distance(pixel, table[best]))
                    best = i;
            out.setPixel(x, y, uint(best));
        }
    return out;
}

// Draws a stem from the centre with two pairs of side branches. Degrees run counter-clockwise from
// the right; the sine is negated because y grows downwards, so 90 points up.
void snowflakeArm(QPainter &p, QPointF centre, double radius, double degrees)
{
    const double a = qDegreesToRadians(degrees);
    const QPointF dir(std::cos(a), -std::sin(a));
    const QPointF tip = centre + dir * radius;
    p.drawLine(centre, tip);
    for (const double at : {0.45, 0.72}) {
        const QPointF base = centre + dir * (radius * at);
        // The outer branches are shorter, so the arm tapers. With a radius of 14 the first pair
        // sits at 6.3 and is 4.48 long, the second at 10.08 and 3.36 long.
        const double len = radius * (at < 0.5 ? 0.32 : 0.24);
        for (const double side : {-45.0, 45.0}) {
            const double b = a + qDegreesToRadians(side);
            p.drawLine(base, base + QPointF(std::cos(b), -std::sin(b)) * len);
        }
    }
}

// The program icon, drawn on a 48-unit grid whatever the size.
QImage programIcon(int size)
{
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is in grid units, pen widths included: at size 16 the 1.2 wide rim is only
    // 0.4 pixels wide.
    p.scale(size / 48.0, size / 48.0);
    const QPointF c(24, 24);
    // Leaves room for the rays, whose tips lie at 17 + 6.5 = 23.5 from the centre, just inside the
    // half grid of 24.
    const double r = 17;

    // Sun rays round the left half, ice spikes round the right half.
    for (int i = 0; i < 7; ++i) {
        const double deg = 90 + 30 * i; // 90 .. 270
        // These two would sit on the seam between the halves, which leaves five rays from 120 to
        // 240 degrees, mirroring the five spikes.
        if (deg == 90 || deg == 270)
            continue;
        const double a = qDegreesToRadians(deg);
        const QPointF dir(std::cos(a), -std::sin(a)), side(-dir.y(), dir.x());
        // The base lies one unit inside the disc's edge. The disc is painted afterwards and covers
        // it, so no gap shows between the two.
        QPolygonF ray{c + dir * (r - 1) + side * 3.2, c + dir * (r + 6.5), c + dir * (r - 1) - side * 3.2};
        p.setPen(QPen(QColor(0xc0, 0x5a, 0x00), 0.8));
        p.setBrush(QColor(0xff, 0xa8, 0x1c));
        p.drawPolygon(ray);
    }
    for (const double deg : {-60.0, -30.0, 0.0, 30.0, 60.0}) {
        const double a = qDegreesToRadians(deg);
        const QPointF dir(std::cos(a), -std::sin(a)), side(-dir.y(), dir.x());
        QPolygonF spike{c + dir * (r - 1) + side * 1.8, c + dir * (r + 6.0), c + dir * (r - 1) - side * 1.8};
        p.setPen(QPen(QColor(0x2a, 0x5d, 0x9f), 0.8));
        p.setBrush(QColor(0xd8, 0xee, 0xff));
        p.drawPolygon(spike);
    }

    const QRectF disc(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QRadialGradient sun(QPointF(19, 21), 20);
    sun.setColorAt(0, QColor(0xff, 0xf3, 0x8a));
    sun.setColorAt(0.6, QColor(0xff, 0xc8, 0x2e));
    sun.setColorAt(1, QColor(0xf2, 0x8a, 0x0c));
    QRadialGradient ice(QPointF(29, 21), 20);
    ice.setColorAt(0, QColor(0x7c, 0xc3, 0xff));
    ice.setColorAt(1, QColor(0x1d, 0x4f, 0xa8));

    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    // Qt counts pie angles in sixteenths of a degree, counter-clockwise: from the top through 180
    // degrees is the left half, and from the bottom, below, the right half.
    p.drawPie(disc, 90 * 16, 180 * 16);
    p.setBrush(ice);
    p.drawPie(disc, -90 * 16, 180 * 16);

    // Half a snowflake on the right, growing out of the seam.
    p.save();
    // The upright arms lie on the seam, so without the clip their left branches and half their
    // stroke would spill onto the sun.
    p.setClipRect(QRectF(c.x(), 0, 48, 48));
    p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap));
    for (const double deg : {-90.0, -30.0, 30.0, 90.0})
        snowflakeArm(p, c, r - 3, deg);
    // Also lifts the clip, which would cut off the left part of the seam and of the rim.
    p.restore();

    // The seam and the rim.
    p.setPen(QPen(QColor(0x6b, 0x3a, 0x10), 1.0));
    p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x33, 0x33, 0x40), 1.2));
    p.drawEllipse(disc);
    return image;
}

// Two scenes that meet at x = 16. They are filled from 1 to 31, and the outermost pixels are left
// to the frame, which is drawn last.
QImage objectSelectionIcon()
{
    QImage image = canvas(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Summer day.
    QLinearGradient sky(0, 0, 0, 22);
    sky.setColorAt(0, QColor(0x4a, 0x9c, 0xf0));
    sky.setColorAt(1, QColor(0xb8, 0xe0, 0xff));
    p.fillRect(QRectF(1, 1, 15, 30), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd2, 0x2a));
    p.drawEllipse(QPointF(7, 8), 3.6, 3.6);
    p.setBrush(QColor(0x3f, 0xa3, 0x3a));
    QPainterPath hill;
    hill.moveTo(1, 31);
    hill.lineTo(1, 22);
    // The hill ends at (16, 21), the point where the snow of the other half starts, so the ground
    // runs on across the seam.
    hill.quadTo(9, 17, 16, 21);
    hill.lineTo(16, 31);
    p.drawPath(hill);

    // Winter night.
    QLinearGradient night(0, 0, 0, 22);
    night.setColorAt(0, QColor(0x0b, 0x12, 0x3a));
    night.setColorAt(1, QColor(0x24, 0x36, 0x78));
    p.fillRect(QRectF(16, 1, 15, 30), night);
    p.setBrush(QColor(0xf4, 0xf1, 0xd0));
    QPainterPath moon;
    moon.addEllipse(QPointF(25, 8), 4, 4);
    QPainterPath bite;
    bite.addEllipse(QPointF(27, 6.6), 3.4, 3.4);
    // The crescent is cut out as a shape, so the graded sky shows in the gap. A second circle
    // painted over the moon would have to match that gradient.
    p.drawPath(moon.subtracted(bite));
    p.setBrush(Qt::white);
    for (const QPointF star : {QPointF(19, 5), QPointF(21, 12), QPointF(29, 15), QPointF(18, 16)})
        p.drawEllipse(star, 0.7, 0.7);
    p.setBrush(QColor(0xee, 0xf4, 0xff));
    QPainterPath snow;
    snow.moveTo(16, 31);
    snow.lineTo(16, 21);
    snow.quadTo(23, 17, 31, 22);
    snow.lineTo(31, 31);
    p.drawPath(snow);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    // Smoothing would blur the frame over two pixels. Unsmoothed, a 31 wide rectangle with a
    // one-pixel pen covers pixels 0 to 31.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawRect(0, 0, 31, 31);
    return image;
}

// Picture 1: a summer tree, drawn without smoothing in a few flat colours (it is the 16-colour one).
QImage summerTree()
{
    // With smoothing left off there are just four paints and the transparent ground, five colours
    // in all, so the later reduction to 16 loses nothing.
    QImage image = canvas(32);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x40, 0x00));
    p.drawRect(14, 19, 4, 11);
    p.setBrush(QColor(0x00, 0x80, 0x00));
    p.drawEllipse(QPoint(16, 13), 11, 10);
    p.setBrush(QColor(0x00, 0xc0, 0x00));
    p.drawEllipse(QPoint(13, 10), 5, 4);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawRect(8, 29, 16, 1);
    return image;
}

QImage winterFir()
{
    QImage image = canvas(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5a, 0x36, 0x18));
    p.drawRect(QRectF(14.5, 24, 3, 6));
    // Each row holds the base line, half the width and the height of a tier, from the bottom up,
    // so that each tier is painted over the one below it.
    const double tiers[][3] = {{26, 13, 8}, {19, 10, 6}, {12, 7, 5}};
    for (const auto &t : tiers) {
        // The extra 5 makes the tiers overlap: the lowest reaches from 26 up to 13, while the next
        // has its base at 19.
        const double base = t[0], half = t[1], height = t[2] + 5;
        p.setBrush(QColor(0x1b, 0x5e, 0x3b));
        p.drawPolygon(QPolygonF{QPointF(16, base - height), QPointF(16 + half, base), QPointF(16 - half, base)});
        p.setBrush(Qt::white);
        // At 0.45 of the height a tier is 0.55 of its base wide, so the cap's outer corners lie
        // exactly on the slopes. The middle point is lower, at 0.3, which gives the snow a pointed
        // lower edge.
        p.drawPolygon(QPolygonF{QPointF(16, base - height), QPointF(16 + half * 0.55, base - height * 0.45),
                                QPointF(16, base - height * 0.3), QPointF(16 - half * 0.55, base - height * 0.45)});
    }
    p.setBrush(QColor(0xf2, 0xf6, 0xff));
    p.drawEllipse(QRectF(5, 28, 22, 3));
    return image;
}

// Both seasons share one outline; the flag changes the colours and the strip of ground.
QImage house(bool winter)
{
    QImage image = canvas(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x30, 0x20), 1));
    p.setBrush(winter ? QColor(0xc8, 0xb8, 0x98) : QColor(0xf0, 0xdc, 0xa8));
    // The half coordinates centre the one-pixel pen on whole pixels, which keeps straight edges
    // sharp in spite of smoothing.
    p.drawRect(QRectF(6.5, 14.5, 19, 14));
    p.setBrush(winter ? QColor(0xf8, 0xfa, 0xff) : QColor(0xc0, 0x30, 0x20));
    p.drawPolygon(QPolygonF{QPointF(16, 4.5), QPointF(29, 15.5), QPointF(3, 15.5)});
    p.setBrush(QColor(0x70, 0x48, 0x28));
    p.drawRect(QRectF(17.5, 20.5, 5, 8));
    p.setBrush(winter ? QColor(0xff, 0xd8, 0x50) : QColor(0x9c, 0xd4, 0xff));
    p.drawRect(QRectF(9.5, 18.5, 5, 5));
    // The ground comes last, so that it covers the foot of the wall and of the door.
    if (winter) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xf8, 0xfa, 0xff));
        p.drawRoundedRect(QRectF(3, 28, 26, 3), 1.5, 1.5);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3f, 0xa3, 0x3a));
        p.drawRect(QRectF(3, 28.5, 26, 2));
    }
    return image;
}

QImage truck(bool winter)
{
    QImage image = canvas(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The season changes the paint and, in winter, adds two patches to the load bed; the shape
    // stays the same.
    const QColor body = winter ? QColor(0xe4, 0xe8, 0xec) : QColor(0x55, 0x6b, 0x2f);
    const QColor dark = winter ? QColor(0x8a, 0x94, 0x9e) : QColor(0x34, 0x42, 0x1c);
    p.setPen(QPen(dark, 1));
    p.setBrush(body);
    p.drawRect(QRectF(2.5, 10.5, 17, 12)); // load bed with its canvas
    p.drawRect(QRectF(20.5, 14.5, 9, 8));  // cab
    p.setBrush(QColor(0xa8, 0xd0, 0xf0));
    p.drawRect(QRectF(22.5, 16.5, 5, 3)); // window
    if (winter) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xa0, 0xa8, 0xb0));
        p.drawEllipse(QRectF(5, 13, 5, 3));
        p.drawEllipse(QRectF(12, 17, 5, 3));
    }
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    p.setBrush(QColor(0x30, 0x30, 0x30));
    // The wheels reach up to y = 21 and are drawn after the body, so they cover its lower edge at
    // 22.5. The hubs follow in a loop of their own because they have no outline.
    for (const double x : {7.0, 15.0, 25.0})
        p.drawEllipse(QPointF(x, 24), 3, 3);
    p.setBrush(QColor(0x90, 0x90, 0x90));
    p.setPen(Qt::NoPen);
    for (const double x : {7.0, 15.0, 25.0})
        p.drawEllipse(QPointF(x, 24), 1, 1);
    return image;
}

// Encodes into memory rather than into a file, because ico() must know the length of each stream
// before it can write the directory.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes the low byte first whatever the machine's byte order, as the icon format wants it.
void put16(QByteArray &out, quint16 v)
{
    out += char(v & 0xff);
    out += char(v >> 8);
}

void put32(QByteArray &out, quint32 v)
{
    // The low half goes first as well: 0x00010203 is written as 03 02 01 00.
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

// An icon file whose images are PNG streams, as the Windows resource compiler accepts them.
QByteArray ico(const QList<QImage> &images)
{
    QByteArray out;
    // The six-byte header: a reserved zero, the type (1 for an icon) and the number of images.
    put16(out, 0);
    put16(out, 1);
    put16(out, quint16(images.size()));
    QList<QByteArray> streams;
    for (const QImage &image : images)
        streams += png(image);
    // The image data starts behind the header and one 16-byte entry per image: with three images
    // the first stream is at 6 + 48 = 54, and each later one follows directly on the one before.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        // The format has one byte for each side and writes 256 as 0, which the remainder yields;
        // smaller sizes are unchanged.
        out += char(images[i].width() % 256);
        out += char(images[i].height() % 256);
        out += char(0); // colours in the palette: none (true colour)
        out += char(0);
        put16(out, 1);  // planes
        put16(out, 32); // bits per pixel
        put32(out, quint32(streams[i].size()));
        put32(out, offset);
        offset += quint32(streams[i].size());
    }
    // The streams must follow in the order of the entries and without gaps, or the offsets written
    // above would be wrong.
    for (const QByteArray &stream : streams)
        out += stream;
    return out;
}

// A short write counts as a failure too. The path is reported here, so main only has to remember
// that something failed.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Lets the program run without a display. It must be set before QGuiApplication is created,
    // which picks the platform; a choice already made in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The pictures go to the directory given as the first argument, or else to the current one.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    bool ok = true;
    QList<QImage> sizes;
    for (const int size : {16, 32, 48}) {
        const QImage icon = indexed(programIcon(size), 256);
        // The icon file takes the already reduced picture, so its colours match the PNG. It is
        // turned back into 32-bit pixels because ico() declares that depth for each entry.
        sizes += icon.convertToFormat(QImage::Format_ARGB32);
        // The write comes first and its result is merged in afterwards, so one failure does not
        // keep the remaining pictures from being drawn.
        ok &= write(out.filePath(QStringLiteral("frostwend-%1.png").arg(size)), png(icon));
    }
    ok &= write(out.filePath(QStringLiteral("frostwend.ico")), ico(sizes));
    ok &= write(out.filePath(QStringLiteral("objselect.png")), png(indexed(objectSelectionIcon(), 256)));

    // The order gives the file numbers: the tree at index 0 becomes object1.png and the winter
    // truck at index 5 object6.png.
    const QList<QImage> objects{indexed(summerTree(), 16), indexed(winterFir(), 256),  indexed(house(false), 256),
                                indexed(house(true), 256), indexed(truck(false), 256), indexed(truck(true), 256)};
    for (qsizetype i = 0; i < objects.size(); ++i)
        ok &= write(out.filePath(QStringLiteral("object%1.png").arg(i + 1)), png(objects[i]));
    // A single failed write is enough for exit code 1, so a build step that runs this notices it.
    return ok ? 0 : 1;
}
