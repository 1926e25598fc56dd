// The custom-property package writer (KCustomPropsWriter: the zip package, the Office Open XML
// and OpenDocument editors, the XML part copier). Oracle: libzip reopens every package the
// writer says it wrote, checking its consistency and every entry's checksum, and the
// properties are read back the way a reader of the format finds them (Office Open XML: the
// part that the package relationship of type custom-properties names, listed in the content
// types, each name once, compared without case, with its vt:lpwstr text; OpenDocument:
// meta:user-defined in office:meta of meta.xml, each name once); every entry of the original
// that the writer does not edit keeps its bytes, and the entries keep their order.
//
// Input: one byte selects the format (Office Open XML or OpenDocument) and how the package is
// given: as zip bytes, or as entries that the target packs with libzip. Then the properties
// ("name=value" lines) up to a NUL; then the zip bytes, or entries separated by NUL, each its
// name, a LF and its bytes ("mimetype" is stored, the others deflated).
#include "kfuzzsupport.h"

#include "base/kcustompropswriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>

namespace {

const char kTarget[] = "customprops";

const QString kRelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kContentTypesNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString kPropertiesNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/custom-properties");
const QString kVariantTypesNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes");
const QString kPropertiesRelationship =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kMetaNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0");

struct Entry
{
    QByteArray name;
    QByteArray data;
    bool stored = false;
    bool readable = false; // read whole, its checksum right
};

// Every entry of a package, each read whole (so that its checksum is checked); false when
// libzip cannot open the package.
bool readPackage(const QString& path, QList<Entry>* entries)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive)
        return false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry entry;
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) == 0) {
            entry.name = stat.name;
            entry.stored = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_STORE;
        }
        if (zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            char buffer[16 * 1024];
            zip_int64_t got = 0;
            while ((got = zip_fread(file, buffer, sizeof buffer)) > 0 && entry.data.size() < 64 * 1024 * 1024)
                entry.data.append(buffer, int(got));
            entry.readable = got == 0;
            zip_fclose(file);
        }
        entries->append(entry);
    }
    zip_discard(archive);
    return true;
}

bool writePackage(const QString& path, const QList<Entry>& entries)
{
    QFile::remove(path);
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    for (const Entry& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A name twice, an empty name: the package has one entry less.
            zip_source_free(source);
            continue;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

const Entry* find(const QList<Entry>& entries, const QString& name, Qt::CaseSensitivity cs = Qt::CaseInsensitive)
{
    for (const Entry& entry : entries) {
        if (QString::fromUtf8(entry.name).compare(name, cs) == 0)
            return &entry;
    }
    return nullptr;
}

// The part that the package relationship of type custom-properties names, resolved from the
// package root; empty when there is none.
QString propertiesPart(const QByteArray& relationships)
{
    QXmlStreamReader reader(relationships);
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 2 && reader.namespaceUri() == kRelationshipsNs && reader.name() == QLatin1String("Relationship")
                && reader.attributes().value(QStringLiteral("Type")) == kPropertiesRelationship) {
                const QString target = reader.attributes().value(QStringLiteral("Target")).toString();
                return QDir::cleanPath(QLatin1Char('/') + QUrl::fromPercentEncoding(target.toUtf8())).mid(1);
            }
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    return QString();
}

bool listedInContentTypes(const QByteArray& contentTypes, const QString& part)
{
    QXmlStreamReader reader(contentTypes);
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 2 && reader.namespaceUri() == kContentTypesNs && reader.name() == QLatin1String("Override")
                && reader.attributes().value(QStringLiteral("PartName")).compare(QLatin1Char('/') + part, Qt::CaseInsensitive)
                    == 0)
                return true;
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    return false;
}

// Name to the values found for it (Office Open XML: names case-folded).
QHash<QString, QStringList> readOoxmlProperties(const QByteArray& xml, QString* error)
{
    QHash<QString, QStringList> found;
    QXmlStreamReader reader(xml);
    if (reader.readNextStartElement()) {
        if (reader.namespaceUri() != kPropertiesNs || reader.name() != QLatin1String("Properties")) {
            *error = QStringLiteral("the root is not Properties");
            return found;
        }
        while (reader.readNextStartElement()) {
            if (reader.namespaceUri() != kPropertiesNs || reader.name() != QLatin1String("property")) {
                reader.skipCurrentElement();
                continue;
            }
            const QString name = reader.attributes().value(QStringLiteral("name")).toString().toCaseFolded();
            QString value;
            bool typed = false;
            while (reader.readNextStartElement()) {
                if (!typed && reader.namespaceUri() == kVariantTypesNs && reader.name() == QLatin1String("lpwstr")) {
                    value = reader.readElementText();
                    typed = true;
                } else {
                    reader.skipCurrentElement();
                }
            }
            found[name].append(typed ? value : QStringLiteral("(no lpwstr)"));
        }
    }
    if (reader.hasError())
        *error = reader.errorString();
    return found;
}

QHash<QString, QStringList> readOdfProperties(const QByteArray& xml, QString* error)
{
    QHash<QString, QStringList> found;
    QXmlStreamReader reader(xml);
    if (reader.readNextStartElement()) {
        if (reader.namespaceUri() != kOfficeNs || reader.name() != QLatin1String("document-meta")) {
            *error = QStringLiteral("the root is not document-meta");
            return found;
        }
        while (reader.readNextStartElement()) {
            if (reader.namespaceUri() != kOfficeNs || reader.name() != QLatin1String("meta")) {
                reader.skipCurrentElement();
                continue;
            }
            while (reader.readNextStartElement()) {
                if (reader.namespaceUri() == kMetaNs && reader.name() == QLatin1String("user-defined")) {
                    const QString name = reader.attributes().value(kMetaNs, QStringLiteral("name")).toString();
                    found[name].append(reader.readElementText(QXmlStreamReader::IncludeChildElements));
                } else {
                    reader.skipCurrentElement();
                }
            }
        }
    }
    if (reader.hasError())
        *error = reader.errorString();
    return found;
}

// A folder of this process for the package, in memory where there is a tmpfs; made for each
// input and removed after it.
class WorkFolder
{
public:
    WorkFolder()
        : m_path(base() + QStringLiteral("/kzemba-fuzz-customprops-%1").arg(QCoreApplication::applicationPid()))
    {
        QDir().mkpath(m_path);
    }
    ~WorkFolder() { QDir(m_path).removeRecursively(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    QString path() const { return m_path; }

private:
    static QString base()
    {
        return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    }

    const QString m_path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kfuzz::Input input(data, size);
    const uint8_t selector = input.byte();
    const bool odf = selector & 1;
    const bool asZip = selector & 2;

    QHash<QString, QString> props;
    for (const QByteArray& line : input.until('\0').split('\n')) {
        const int equals = line.indexOf('=');
        if (equals >= 0 && props.size() < 8)
            props.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }

    const QString documentName = odf ? QStringLiteral("document.odt") : QStringLiteral("document.docx");
    const WorkFolder folder;
    const QString path = folder.path() + QLatin1Char('/') + documentName;
    if (asZip) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input.rest()) < 0)
            kfuzz::fail(kTarget, "cannot write the package to " + path);
    } else {
        QList<Entry> entries;
        while (input.left() > 0) {
            const QByteArray section = input.until('\0');
            const int newline = section.indexOf('\n');
            Entry entry;
            entry.name = newline < 0 ? section : section.left(newline);
            entry.data = newline < 0 ? QByteArray() : section.mid(newline + 1);
            entry.stored = entry.name == "mimetype";
            entries.append(entry);
        }
        if (!writePackage(path, entries))
            return 0;
    }

    QList<Entry> before;
    const bool readableBefore = readPackage(path, &before);
    QString error;
    const bool written = kzemba::KCustomPropsWriter::write(path, documentName, props, &error);
    if (!written) {
        if (error.isEmpty())
            kfuzz::fail(kTarget, "failed without a reason");
        return 0;
    }
    if (!readableBefore)
        kfuzz::fail(kTarget, "wrote into a package that libzip cannot open");

    QList<Entry> after;
    if (!readPackage(path, &after))
        kfuzz::fail(kTarget, "libzip cannot open the written package");

    // The parts the writer may edit; every other entry keeps its bytes and its place.
    QSet<QString> edited;
    if (!props.isEmpty()) {
        if (odf)
            edited << QStringLiteral("meta.xml") << QStringLiteral("meta-inf/manifest.xml");
        else
            edited << QStringLiteral("_rels/.rels") << QStringLiteral("[content_types].xml");
    }
    QString part;
    if (!odf && !props.isEmpty()) {
        const Entry* relationships = find(after, QStringLiteral("_rels/.rels"));
        part = relationships && relationships->readable ? propertiesPart(relationships->data) : QString();
        if (part.isEmpty())
            kfuzz::fail(kTarget, "no custom-properties relationship after writing");
        edited << part.toLower();
    }
    int at = 0;
    for (const Entry& old : before) {
        const auto sameName = [&old](const Entry& entry) { return entry.name == old.name; };
        const auto it = std::find_if(after.begin() + at, after.end(), sameName);
        if (it == after.end())
            kfuzz::fail(kTarget, "the entry " + QString::fromUtf8(old.name) + " is gone or out of order");
        at = int(it - after.begin()) + 1;
        // An entry that is not edited is copied as it is stored: readable or not as before.
        if (edited.contains(QString::fromUtf8(old.name).toLower()))
            continue;
        if (it->readable != old.readable || it->stored != old.stored || (old.readable && it->data != old.data))
            kfuzz::fail(kTarget, "the entry " + QString::fromUtf8(old.name) + " changed without being edited");
    }
    if (props.isEmpty()) {
        if (after.size() != before.size())
            kfuzz::fail(kTarget, "entries added without properties");
        return 0;
    }

    QHash<QString, QStringList> found;
    QString readError;
    if (odf) {
        const Entry* meta = find(after, QStringLiteral("meta.xml"));
        if (!meta)
            kfuzz::fail(kTarget, "no meta.xml after writing");
        if (!meta->readable)
            kfuzz::fail(kTarget, "meta.xml does not read back");
        found = readOdfProperties(meta->data, &readError);
    } else {
        const Entry* contentTypes = find(after, QStringLiteral("[Content_Types].xml"));
        if (!contentTypes || !contentTypes->readable || !listedInContentTypes(contentTypes->data, part))
            kfuzz::fail(kTarget, "the part " + part + " is not in the content types");
        const Entry* properties = find(after, part);
        if (!properties || !properties->readable)
            kfuzz::fail(kTarget, "the part " + part + " is missing or does not read back");
        found = readOoxmlProperties(properties->data, &readError);
    }
    if (!readError.isEmpty())
        kfuzz::fail(kTarget, "the properties do not read back: " + readError);
    // Office Open XML names match without case: of names that differ only in case, one wins.
    QHash<QString, QStringList> wanted;
    for (auto it = props.begin(); it != props.end(); ++it)
        wanted[odf ? it.key() : it.key().toCaseFolded()].append(it.value());
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        const QStringList values = found.value(it.key());
        if (values.size() != 1)
            kfuzz::fail(kTarget, QStringLiteral("the property \"%1\" is there %2 times").arg(it.key()).arg(values.size()));
        if (!it.value().contains(values.first()))
            kfuzz::fail(kTarget, QStringLiteral("the property \"%1\" reads back as \"%2\", not \"%3\"")
                                     .arg(it.key(), values.first(), it.value().join(QLatin1String("\" or \""))));
    }
    return 0;
}
