#ifndef KZEMBA_VDLLITE_KXWEBVIEWJSCONTEXT_H
#define KZEMBA_VDLLITE_KXWEBVIEWJSCONTEXT_H

#include "kzembaplatform_export.h"
#include "jsonlazyobject.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <json/value.h>

/// The context of one script call: the method name, the argument object, the
/// result object the method fills, the page function named for a later answer,
/// and the id under which the page waits for that answer. A context is a value:
/// copy it, or serialise it with toJson() and read it back with parse(), to
/// answer the call after the method has returned.
class KZEMBAPLATFORM_EXPORT KxWebViewJSContext
{
public:
    KxWebViewJSContext();
    // Pass `args` as an rvalue where it is not needed afterwards: a large argument is not copied.
    KxWebViewJSContext(qint64 id, const QString& method, Json::Value args, const QString& callback);
    // Arguments read from a page's text, built as far as the method reads them.
    KxWebViewJSContext(qint64 id, const QString& method, JsonLazyObject args, const QString& callback);

    qint64 id() const { return m_id; }
    const QString& method() const { return m_method; }
    const QString& callback() const { return m_callback; }
    // The document that made the call; 0 for a context the host made itself.
    quint64 generation() const { return m_generation; }
    void setGeneration(quint64 generation) { m_generation = generation; }

    // The whole argument value (built on first use when it came as text).
    const Json::Value& args() const { return m_args.value(); }
    // One top-level member of the argument object, built alone into `scratch` unless the whole
    // value is built already; null when there is none.
    const Json::Value* arg(const std::string& name, Json::Value& scratch) const { return m_args.member(name, scratch); }
    Json::Value& result() { return m_result; }
    const Json::Value& result() const { return m_result; }

    // One top-level value of the call's argument object, or `defaultValue`. Only that value
    // is built and converted.
    QVariant getValue(const QString& key, const QVariant& defaultValue = QVariant()) const;

    QString toJson() const;
    // Replaces this context with the serialised one; false (and unchanged) when the text is not one.
    bool parse(const QString& text);

private:
    qint64 m_id = 0;
    quint64 m_generation = 0;
    QString m_method;
    QString m_callback;
    JsonLazyObject m_args;
    Json::Value m_result;
};

Q_DECLARE_METATYPE(KxWebViewJSContext)

#endif
