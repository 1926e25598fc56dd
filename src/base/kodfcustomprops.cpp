/*
 * Writes custom string properties into an OpenDocument zip package by streaming meta.xml through
 * KXmlPartCopier, replacing or adding meta:user-defined elements inside office:meta. write checks
 * the mimetype entry, then edits the existing meta.xml or starts from a new empty one; in that
 * case editManifest takes the manifest's version for the new part and adds a file-entry for
 * meta.xml when none lists it. The edited parts go back through KZipPackage::write.
 */
#include "kodfcustomprops.h"

#include "base/kxmlpartcopier.h"
#include "base/kzippackage.h"

#include <QMap>
#include <QRegularExpression>

namespace kzemba {

namespace {

const QString kMimetypeEntry = QStringLiteral("mimetype");
const QString kMetaPart = QStringLiteral("meta.xml");
const QString kManifestPart = QStringLiteral("META-INF/manifest.xml");
const QString kOpenDocumentMimePrefix = QStringLiteral("application/vnd.oasis.opendocument.");

const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kMetaNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
const QString kManifestNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");

// A new metadata part of the document's version (taken from its manifest, when it has one).
QByteArray emptyMeta(const QString& version)
{
    // Only a version of the form digits.digits, such as 1.2, becomes an office:version attribute;
    // an empty or other string leaves it out.
    static const QRegularExpression versionPattern(QStringLiteral("^\\d+\\.\\d+$"));
    const QString versionAttribute =
        versionPattern.match(version).hasMatch() ? QStringLiteral(" office:version=\"%1\"").arg(version) : QString();
    // The three-argument arg fills %1 to %3 in one pass, so a value with a percent sign is not
    // substituted again.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<office:document-meta xmlns:office=\"%1\" xmlns:meta=\"%2\"%3><office:meta/>"
                          "</office:document-meta>")
        .arg(kOfficeNs, kMetaNs, versionAttribute)
        .toUtf8();
}

// Every property is written with meta:value-type string and its value as the element's text.
void writeUserDefined(KXmlPartCopier& copier, const QString& name, const QString& value)
{
    copier.writeStartElement(kMetaNs, QStringLiteral("meta"), QStringLiteral("user-defined"));
    copier.writeAttribute(kMetaNs, QStringLiteral("meta"), QStringLiteral("name"), name);
    copier.writeAttribute(kMetaNs, QStringLiteral("meta"), QStringLiteral("value-type"), QStringLiteral("string"));
    copier.writeCharacters(value);
    copier.writeEndElement();
}

} // namespace

// error is assigned without a null check on each failure path, so callers pass a valid pointer.
bool KOdfCustomProps::write(KZipPackage& package, const QHash<QString, QString>& props, QString* error)
{
    QByteArray mimetype;
    if (!package.read(kMimetypeEntry, &mimetype)) {
        *error = QStringLiteral("not an OpenDocument package: ") + package.errorString();
        return false;
    }
    // White space around the media type is ignored; the message quotes at most 80 bytes of it.
    if (!QString::fromUtf8(mimetype).trimmed().startsWith(kOpenDocumentMimePrefix)) {
        *error = QStringLiteral("not an OpenDocument package: the media type is %1").arg(QString::fromUtf8(mimetype.left(80)));
        return false;
    }
    // With no properties the package is only checked and left unchanged.
    if (props.isEmpty())
        return true;

    QByteArray meta;
    QByteArray editedManifest;
    // An existing meta.xml is edited and the manifest is not touched.
    if (package.contains(kMetaPart)) {
        if (!package.read(kMetaPart, &meta)) {
            *error = package.errorString();
            return false;
        }
    } else {
        QString version;
        if (package.contains(kManifestPart)) {
            QByteArray manifest;
            if (!package.read(kManifestPart, &manifest)) {
                *error = package.errorString();
                return false;
            }
            // editedManifest stays empty when the manifest already lists meta.xml, and the write
            // below then skips the manifest.
            if (!editManifest(manifest, &version, &editedManifest, error))
                return false;
        }
        // Without a manifest the version is empty, so the new part has no office:version.
        meta = emptyMeta(version);
    }
    QByteArray editedMeta;
    if (!editMeta(meta, props, &editedMeta, error))
        return false;
    if (!package.write(kMetaPart, editedMeta)
        || (!editedManifest.isEmpty() && !package.write(kManifestPart, editedManifest))) {
        *error = package.errorString();
        return false;
    }
    return true;
}

bool KOdfCustomProps::editMeta(const QByteArray& xml, const QHash<QString, QString>& props, QByteArray* edited,
                               QString* error)
{
    // Sorted, so that new properties come in a stable order.
    QMap<QString, QString> pending;
    for (auto it = props.begin(); it != props.end(); ++it)
        pending.insert(it.key(), it.value());
    // Set at the first end of office:meta, so a root without one gets a new office:meta before it
    // closes.
    bool metaSeen = false;
    // Only the user-defined fields of office:meta are the document's properties; one of the
    // same name elsewhere is left as it is (replaced there, the property would be nowhere a
    // reader looks).
    bool inMeta = false;

    KXmlPartCopier copier(xml);
    const auto writePending = [&] {
        for (auto it = pending.cbegin(); it != pending.cend(); ++it)
            writeUserDefined(copier, it.key(), it.value());
        pending.clear();
    };
    const QXmlStreamReader& reader = copier.reader();
    while (copier.readNext()) {
        // Depth is the element level of the current token, 1 for the root's start and end; a root
        // other than office:document-meta fails the edit.
        if (copier.depth() == 1 && reader.isStartElement()
            && !copier.isElement(QXmlStreamReader::StartElement, kOfficeNs, QStringLiteral("document-meta"))) {
            *error = KXmlPartCopier::partError(kMetaPart, QStringLiteral("the root is not a document-meta element"));
            return false;
        }
        if (copier.depth() == 2 && copier.isElement(QXmlStreamReader::StartElement, kOfficeNs, QStringLiteral("meta")))
            inMeta = true;
        if (inMeta && copier.depth() == 3
            && copier.isElement(QXmlStreamReader::StartElement, kMetaNs, QStringLiteral("user-defined"))) {
            const QString name = reader.attributes().value(kMetaNs, QStringLiteral("name")).toString();
            // Names not in props are copied unchanged. For two old elements named A and props {A:
            // x}, the first becomes A = x and the second is dropped, because pending no longer
            // holds A.
            if (props.contains(name)) {
                // The new value takes the place of the first old one; further ones go.
                if (pending.contains(name))
                    writeUserDefined(copier, name, pending.take(name));
                // Skipping and continuing bypasses copyCurrent, so the old element and its content
                // are not copied.
                copier.skipCurrentElement();
                continue;
            }
        }
        if (copier.depth() == 2 && copier.isElement(QXmlStreamReader::EndElement, kOfficeNs, QStringLiteral("meta"))) {
            // Properties with no old element go in key order just before office:meta closes, so
            // they stay inside it.
            writePending();
            metaSeen = true;
            inMeta = false;
        }
        if (copier.depth() == 1 && reader.isEndElement() && !metaSeen) {
            // Written before the root's end token is copied, so the new office:meta is the root's
            // last child.
            copier.writeStartElement(kOfficeNs, QStringLiteral("office"), QStringLiteral("meta"));
            writePending();
            copier.writeEndElement();
        }
        copier.copyCurrent();
    }
    if (!copier.finish(edited, error)) {
        *error = KXmlPartCopier::partError(kMetaPart, *error);
        return false;
    }
    return true;
}

bool KOdfCustomProps::editManifest(const QByteArray& xml, QString* version, QByteArray* edited, QString* error)
{
    KXmlPartCopier copier(xml);
    const QXmlStreamReader& reader = copier.reader();
    bool listed = false;
    while (copier.readNext()) {
        // The version comes from the root's manifest:version attribute; an absent attribute gives
        // an empty string.
        if (copier.depth() == 1 && reader.isStartElement()) {
            if (!copier.isElement(QXmlStreamReader::StartElement, kManifestNs, QStringLiteral("manifest"))) {
                *error = KXmlPartCopier::partError(kManifestPart, QStringLiteral("the root is not a manifest element"));
                return false;
            }
            *version = reader.attributes().value(kManifestNs, QStringLiteral("version")).toString();
        }
        // Any file-entry whose full-path is meta.xml counts as a listing.
        if (copier.depth() == 2
            && copier.isElement(QXmlStreamReader::StartElement, kManifestNs, QStringLiteral("file-entry"))
            && reader.attributes().value(kManifestNs, QStringLiteral("full-path")) == kMetaPart)
            listed = true;
        // If none did, an entry with media type text/xml is added as the root's last child.
        if (copier.depth() == 1 && reader.isEndElement() && !listed) {
            copier.writeStartElement(kManifestNs, QStringLiteral("manifest"), QStringLiteral("file-entry"));
            copier.writeAttribute(kManifestNs, QStringLiteral("manifest"), QStringLiteral("full-path"), kMetaPart);
            copier.writeAttribute(kManifestNs, QStringLiteral("manifest"), QStringLiteral("media-type"),
                                  QStringLiteral("text/xml"));
            copier.writeEndElement();
        }
        copier.copyCurrent();
    }
    QByteArray copy;
    if (!copier.finish(&copy, error)) {
        *error = KXmlPartCopier::partError(kManifestPart, *error);
        return false;
    }
    // When meta.xml was already listed, edited is left as the caller gave it, so the manifest is
    // not rewritten.
    if (!listed)
        *edited = copy;
    return true;
}

} // namespace kzemba
