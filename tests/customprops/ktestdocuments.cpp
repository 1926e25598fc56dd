/*
 * Builds small Office Open XML and OpenDocument packages as lists of zip entries for the
 * custom-properties tests, and reads back the XML of a copy so it can be checked. package()
 * assembles each entry from the builders and constants in the unnamed namespace, so a variant
 * differs from the plain package only in the parts it swaps or adds. The readers isWellFormed,
 * ooxmlProperties, odfProperties and countElements each run their own QXmlStreamReader over one
 * byte array. They flatten what they find into strings or counts that a test can compare directly,
 * share no state, and can be called in any order.
 */
#include "ktestdocuments.h"

#include <QXmlStreamReader>

// Namespace that ooxmlProperties requires of the root Properties element and of every property
// element it reads.
const char KTestDocuments::kCustomPropertiesNs[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
// Namespace that the first child of a property must be in; that child's local name becomes the
// type field of a row, for example lpwstr, i4 or bool.
const char KTestDocuments::kVariantTypesNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
// Namespace of the user-defined element and of its name and value-type attributes, which
// odfProperties looks up namespace-qualified.
const char KTestDocuments::kMetaNs[] = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
// Format id that ooxmlProperties expects on each property; a property with another id is still
// read, and the mismatch is reported through the error string.
const char KTestDocuments::kUserDefinedFmtid[] = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

namespace {

// Declaration that starts every Office Open XML part built here; the OpenDocument parts carry
// their own declaration without standalone.
const QByteArray kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Content types with the rels and xml defaults and the main document override. `overrides` is
// spliced in before the closing tag, so an empty array gives the plain package and customOverride
// adds the custom part.
QByteArray contentTypes(const QByteArray& overrides)
{
    return kXmlDeclaration
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        + overrides + "</Types>";
}

// Package relationships with rId1 pointing at the main document; `more` goes in before the closing
// tag, which is where customRelationship adds rId2.
QByteArray relationships(const QByteArray& more)
{
    return kXmlDeclaration
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
          "  <Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/>\n"
        + more + "</Relationships>\n";
}

// `part` is an absolute part name with a leading slash, as PartName values in content types are.
QByteArray customOverride(const QByteArray& part)
{
    return "<Override PartName=\"" + part
        + "\" ContentType=\"application/vnd.openxmlformats-officedocument.custom-properties+xml\"/>";
}

// The target is written as given: relative in "docx+custom", with a leading slash in
// "custom-elsewhere", so both forms of the relationship are covered.
QByteArray customRelationship(const QByteArray& target)
{
    return "  <Relationship Id=\"rId2\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties\" "
           "Target=\""
        + target + "\"/>\n";
}

// Smallest main document with a body: one paragraph with one run of text.
const QByteArray kWordDocument = kXmlDeclaration
    + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p></w:body></w:document>";

// Custom part with pids 2, 3 and 5 (no 4), one lpwstr, one i4 and one bool value, and an XML
// comment between the properties. ooxmlProperties skips the comment because it is not a start
// element.
const QByteArray kCustomProperties = kXmlDeclaration
    + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">\n"
      "  <property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"Source\">"
      "<vt:lpwstr>old</vt:lpwstr></property>\n"
      "  <property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"3\" name=\"Count\">"
      "<vt:i4>7</vt:i4></property>\n"
      "  <!-- kept as it is -->\n"
      "  <property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"5\" name=\"Flag\">"
      "<vt:bool>true</vt:bool></property>\n"
      "</Properties>\n";

// Own prefixes, no default namespace.
const QByteArray kPrefixedCustomProperties = kXmlDeclaration
    + "<cp:Properties xmlns:cp=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
      "xmlns:v=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<cp:property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"Kept\">"
      "<v:lpwstr>k</v:lpwstr></cp:property></cp:Properties>";

// Content of the mimetype entry; every OpenDocument package below writes it first.
const QByteArray kOdfMimetype = "application/vnd.oasis.opendocument.text";

// Content part with a single paragraph; it has no metadata of its own.
const QByteArray kOdfContent =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
    "<office:body><office:text><text:p>Hello</text:p></office:text></office:body></office:document-content>";

QByteArray odfManifest(const QByteArray& more)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
           "manifest:version=\"1.2\">\n"
           " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
           "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>\n"
           " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
        + more + "</manifest:manifest>\n";
}

// Meta part with a generator, a title and two user-defined fields. "Source" has no value-type
// attribute, so odfProperties reads it as "Source||old", while "Other" reads as "Other|float|3.5".
const QByteArray kOdfMeta =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "office:version=\"1.2\"><office:meta><meta:generator>Test</meta:generator><dc:title>Title</dc:title>"
    "<meta:user-defined meta:name=\"Source\">old</meta:user-defined>"
    "<meta:user-defined meta:name=\"Other\" meta:value-type=\"float\">3.5</meta:user-defined>"
    "</office:meta></office:document-meta>";

} // namespace

// Returns the entries in the order they are to be written. The third field, set only on mimetype,
// marks that entry as stored. A kind not listed here yields an empty list, which callers take to
// mean that no package exists for that kind.
QList<KTestZipEntry> KTestDocuments::package(const QString& kind)
{
    if (kind == QLatin1String("docx")) {
        return {{QStringLiteral("[Content_Types].xml"), contentTypes(QByteArray())},
                {QStringLiteral("_rels/.rels"), relationships(QByteArray())},
                {QStringLiteral("word/document.xml"), kWordDocument}};
    }
    if (kind == QLatin1String("docx+custom")) {
        // The custom part is wired in twice, as a content type override and as relationship rId2;
        // a reader of the package needs both to find it.
        return {{QStringLiteral("[Content_Types].xml"), contentTypes(customOverride("/docProps/custom.xml"))},
                {QStringLiteral("_rels/.rels"), relationships(customRelationship("docProps/custom.xml"))},
                {QStringLiteral("word/document.xml"), kWordDocument},
                {QStringLiteral("docProps/custom.xml"), kCustomProperties}};
    }
    if (kind == QLatin1String("custom-elsewhere")) {
        // The custom part lives at docProps/extra.xml and uses its own prefixes, so anything that
        // finds it by a fixed path or by the prefix vt sees no custom part.
        return {{QStringLiteral("[Content_Types].xml"), contentTypes(customOverride("/docProps/extra.xml"))},
                {QStringLiteral("_rels/.rels"), relationships(customRelationship("/docProps/extra.xml"))},
                {QStringLiteral("word/document.xml"), kWordDocument},
                {QStringLiteral("docProps/extra.xml"), kPrefixedCustomProperties}};
    }
    if (kind == QLatin1String("odt")) {
        // Plain text document with no meta.xml at all; the manifest lists only the root and
        // content.xml.
        return {{QStringLiteral("mimetype"), kOdfMimetype, true},
                {QStringLiteral("content.xml"), kOdfContent},
                {QStringLiteral("META-INF/manifest.xml"), odfManifest(QByteArray())}};
    }
    if (kind == QLatin1String("odt+stray")) {
        // A field of another element than office:meta is no property of the document.
        QByteArray meta = kOdfMeta;
        // The extension is inserted before office:meta, so a reader that scans the whole part
        // meets the stray "Source" first. odfProperties therefore returns "Source||stray" ahead of
        // the fields inside office:meta.
        meta.replace("<office:meta>", "<x:extension xmlns:x=\"urn:example:extension\">"
                                      "<meta:user-defined meta:name=\"Source\">stray</meta:user-defined>"
                                      "</x:extension><office:meta>");
        return {{QStringLiteral("mimetype"), kOdfMimetype, true},
                {QStringLiteral("content.xml"), kOdfContent},
                {QStringLiteral("meta.xml"), meta},
                {QStringLiteral("META-INF/manifest.xml"),
                 odfManifest(
                     " <manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\n")}};
    }
    if (kind == QLatin1String("odt+meta")) {
        // The same meta part unchanged, listed in the manifest so that the package is consistent.
        return {{QStringLiteral("mimetype"), kOdfMimetype, true},
                {QStringLiteral("content.xml"), kOdfContent},
                {QStringLiteral("meta.xml"), kOdfMeta},
                {QStringLiteral("META-INF/manifest.xml"),
                 odfManifest(
                     " <manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\n")}};
    }
    return {};
}

// Reads every token to the end and keeps only the outcome. `error` is written only on failure, as
// "line N: message", so it must be non-null whenever the XML may be malformed.
bool KTestDocuments::isWellFormed(const QByteArray& xml, QString* error)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError()) {
        *error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    return true;
}

// Returns one "pid|name|type|value" row per property in document order, for example
// "3|Count|i4|7". A wrong root or a property without a typed value returns an empty list with
// `error` set. A parse error that comes later keeps the rows read up to that point.
QStringList KTestDocuments::ooxmlProperties(const QByteArray& xml, QString* error)
{
    QStringList properties;
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.namespaceUri() != QLatin1String(kCustomPropertiesNs)
        || reader.name() != QLatin1String("Properties")) {
        *error = QStringLiteral("the root is not a custom properties element");
        return {};
    }
    {
        while (reader.readNextStartElement()) {
            // Foreign elements are skipped whole, together with their children, so only direct
            // property children of the root become rows.
            if (reader.namespaceUri() != QLatin1String(kCustomPropertiesNs)
                || reader.name() != QLatin1String("property")) {
                reader.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            // A wrong format id is recorded but does not stop reading; a later message, for
            // example a parse error, replaces it.
            if (attributes.value(QStringLiteral("fmtid")) != QLatin1String(kUserDefinedFmtid))
                *error = QStringLiteral("a property has the format id %1")
                             .arg(attributes.value(QStringLiteral("fmtid")).toString());
            const QString pid = attributes.value(QStringLiteral("pid")).toString();
            const QString name = attributes.value(QStringLiteral("name")).toString();
            // The first child element must be the typed value; a property that is empty or has an
            // untyped child makes the whole result empty.
            if (!reader.readNextStartElement() || reader.namespaceUri() != QLatin1String(kVariantTypesNs)) {
                *error = QStringLiteral("the property %1 has no value").arg(name);
                return {};
            }
            const QString type = reader.name().toString();
            // readElementText leaves the reader on the value's end tag, and the following
            // skipCurrentElement moves it past the property's end tag, so the loop resumes at the
            // next sibling property.
            const QString value = reader.readElementText();
            properties.append(QStringList{pid, name, type, value}.join(QLatin1Char('|')));
            reader.skipCurrentElement();
        }
    }
    if (reader.hasError())
        *error = reader.errorString();
    return properties;
}

// Collects every meta:user-defined element wherever it sits, not only inside office:meta, as
// "name|type|value". A missing value-type gives an empty middle field, as in "Source||stray". A
// parse error sets `error` but keeps the rows found before it.
QStringList KTestDocuments::odfProperties(const QByteArray& xml, QString* error)
{
    QStringList properties;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.namespaceUri() == QLatin1String(kMetaNs)
            && reader.name() == QLatin1String("user-defined")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString name = attributes.value(QLatin1String(kMetaNs), QStringLiteral("name")).toString();
            const QString type = attributes.value(QLatin1String(kMetaNs), QStringLiteral("value-type")).toString();
            properties.append(QStringList{name, type, reader.readElementText()}.join(QLatin1Char('|')));
        }
    }
    if (reader.hasError())
        *error = reader.errorString();
    return properties;
}

// Counts start elements with the given namespace and local name whose attribute matches `value`.
// The attribute is looked up by its qualified name as written, for example "manifest:full-path". A
// missing attribute compares as an empty string, and a parse error just ends the count without
// being reported.
int KTestDocuments::countElements(const QByteArray& xml, const QString& namespaceUri, const QString& name,
                                  const QString& attribute, const QString& value)
{
    int count = 0;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.namespaceUri() == namespaceUri && reader.name() == name
            && reader.attributes().value(attribute) == value)
            ++count;
    }
    return count;
}
