// Inflating deflate bodies of page requests as an answer's access does it (inflateBody with the
// configured body limit, which is all it knows of the size to come), against zlib's one-shot
// uncompress into a new buffer of exactly the right size. Each size runs in a fresh process of
// its own, as the first answers of a session meet the allocator: no earlier size has grown the
// heap or moved the allocator's thresholds. Bodies: 64 KiB of store answer, a 4 MiB listing,
// 64 MiB of listing (past the default limit, so the runtime configures 128 MiB, as a store that
// sends such answers must). Time, lower is better.
#include "kbenchsupport.h"

#include "network/kzembacommonhttpaccess.h"
#include "network/kzembahttplimits.h"

#include <krt/kruntimeconfig.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>

#include <zlib.h>

#include <vector>

namespace {

constexpr qint64 kConfiguredLimit = 128 * 1024 * 1024;

// Text shaped like a store listing: records with repetitive keys and varying values, titles
// and descriptions drawn from a vocabulary.
QByteArray listingText(qsizetype size)
{
    static const char* const kWords[] = {"template", "report", "modern", "business", "annual", "plan", "invoice",
                                         "lesson", "budget", "wedding", "resume", "creative", "simple", "blue",
                                         "minimal", "project", "weekly", "calendar", "poster", "brochure"};
    QRandomGenerator random(20261210);
    QByteArray body;
    body.reserve(size + 512);
    body += "{\"total\":" + QByteArray::number(qint64(size / 300)) + ",\"items\":[";
    while (body.size() < size) {
        const quint32 n = random.generate();
        QByteArray title;
        for (int i = 0; i < 3 + int(n % 4); ++i)
            title += QByteArray(i ? " " : "") + kWords[random.generate() % 20];
        body += "{\"id\":\"" + QByteArray::number(100000 + random.generate() % 900000) + "\",\"title\":\"" + title
            + "\",\"price\":" + QByteArray::number((99 + n % 1900) / 100.0) + ",\"downloads\":"
            + QByteArray::number(n % 250000) + ",\"rating\":" + QByteArray::number((30 + n % 21) / 10.0)
            + ",\"tags\":[\"" + kWords[n % 20] + "\",\"" + kWords[(n / 20) % 20] + "\"],\"free\":"
            + (n % 5 ? "false" : "true") + "},";
    }
    body.truncate(size);
    return body;
}

QByteArray deflateBody(const QByteArray& plain)
{
    uLongf length = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out(static_cast<int>(length), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(plain.constData()),
              static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
    out.truncate(static_cast<int>(length));
    return out;
}

// One size, in this process: prints its row; false when a side's bytes differ.
bool measureSize(qsizetype size, bool quick)
{
    const kbench::Runtime runtime;
    krt::KRuntimeConfig::setValue(QStringLiteral("config/") + KZembaHttpLimits::maxBodyBytesKey(), kConfiguredLimit);
    const QByteArray plain = listingText(size);
    const QByteArray body = deflateBody(plain);
    const int runs = quick ? 3 : size >= 64 * 1024 * 1024 ? 7 : size >= 4 * 1024 * 1024 ? 31 : 201;

    QByteArray inflated;
    QByteArray expected;
    bool same = true;
    const kbench::Medians ms = kbench::sideBySide(
        runs,
        [&] {
            // As the access does: the result replaces the body it had, and the last one goes.
            inflated = QByteArray();
            same = KZembaCommonHttpAccess::inflateBody(body, inflated) && same;
        },
        [&] {
            // A new buffer each time, as the access hands each page a result of its own.
            expected = QByteArray();
            expected = QByteArray(plain.size(), Qt::Uninitialized);
            uLongf length = static_cast<uLongf>(expected.size());
            same = uncompress(reinterpret_cast<Bytef*>(expected.data()), &length,
                              reinterpret_cast<const Bytef*>(body.constData()), static_cast<uLong>(body.size()))
                    == Z_OK
                && same;
        });
    const QString name = size >= 1024 * 1024 ? QStringLiteral("%1 MiB listing").arg(size / (1024 * 1024))
                                             : QStringLiteral("%1 KiB answer").arg(size / 1024);
    kbench::row(QStringLiteral("%1, %2 KiB sent").arg(name).arg(body.size() / 1024), ms.ours, ms.bare, ms.ours / ms.bare);
    return same && inflated == plain && expected == plain;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = kbench::quick();
    const QStringList args = app.arguments();
    const int sizeAt = args.indexOf(QStringLiteral("--size"));
    if (sizeAt > 0 && sizeAt + 1 < args.size()) {
        if (!measureSize(args.at(sizeAt + 1).toLongLong(), quick)) {
            kbench::out() << "inflated bytes differ from the original\n";
            return 1;
        }
        return 0;
    }

    kbench::header(QStringLiteral("inflate as an access does it (configured limit %1 MiB), a fresh process per size, "
                                  "against zlib uncompress into a sized buffer")
                       .arg(kConfiguredLimit / (1024 * 1024)),
                   QStringLiteral("access inflate"), QStringLiteral("uncompress"), QStringLiteral("ms"));
    const std::vector<qsizetype> sizes = quick ? std::vector<qsizetype>{64 * 1024}
                                               : std::vector<qsizetype>{64 * 1024, 4 * 1024 * 1024, 64 * 1024 * 1024};
    int failures = 0;
    for (const qsizetype size : sizes) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList childArgs{QStringLiteral("--size"), QString::number(size)};
        if (quick)
            childArgs << QStringLiteral("--quick");
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            ++failures;
    }
    return failures ? 1 : 0;
}
