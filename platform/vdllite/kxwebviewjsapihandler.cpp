#include "kxwebviewjsapihandler.h"

#include "jsonhelper.h"
#include "kxwebviewasynjsobject.h"
#include "kxwebviewjscontext.h"

#include <QHash>
#include <QMetaMethod>
#include <QPair>
#include <QRegularExpression>

#include <iterator>

KxWebViewJSApiHandler::KxWebViewJSApiHandler(QObject* parent, KxWebViewAsynJSObject* jsObject)
    : QObject(parent)
    , m_jsObject(jsObject)
{
}

KxWebViewJSApiHandler::~KxWebViewJSApiHandler() = default;

KxWebViewAsynJSObject* KxWebViewJSApiHandler::jsObject() const
{
    return m_jsObject.data();
}

QVariantMap KxWebViewJSApiHandler::parseContextArgs(KxWebViewJSContext& context, bool) const
{
    if (!context.args().isObject())
        return QVariantMap();
    return JsonHelper::jsonValueToVariant(context.args()).toMap();
}

namespace {
const char kPageMethodParameters[] = "(KxWebViewJSContext&)";

// What a page may call: an invokable method (slot or Q_INVOKABLE) taking only the call's
// context. Signals are not page methods, even when their signature fits.
bool isPageMethod(const QMetaMethod& method)
{
    return method.methodType() != QMetaMethod::Signal && method.parameterCount() == 1
        && method.methodSignature() == method.name() + kPageMethodParameters;
}
} // namespace

static int lookUpPageMethod(const QMetaObject* meta, const QString& method)
{
    // Only plain identifiers name a page method; anything else could smuggle in a signature.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(method).hasMatch())
        return -1;
    const QByteArray signature = QMetaObject::normalizedSignature((method + QLatin1String(kPageMethodParameters)).toLatin1().constData());
    const int index = meta->indexOfMethod(signature.constData());
    if (index < 0 || !isPageMethod(meta->method(index)))
        return -1;
    return index;
}

static int pageMethodIndex(const QMetaObject* meta, const QString& method)
{
    // The lookup costs more than a small call itself, and pages call the same few methods
    // again and again. Only methods that exist are kept, so a page sending made-up names
    // cannot grow the cache; meta-objects are static. One cache per thread.
    thread_local QHash<QPair<const QMetaObject*, QString>, int> found;
    const QPair<const QMetaObject*, QString> key(meta, method);
    const auto hit = found.constFind(key);
    if (hit != found.cend())
        return hit.value();
    const int index = lookUpPageMethod(meta, method);
    if (index >= 0)
        found.insert(key, index);
    return index;
}

bool KxWebViewJSApiHandler::hasJsMethod(const QString& method) const
{
    return pageMethodIndex(metaObject(), method) >= 0;
}

QStringList KxWebViewJSApiHandler::jsMethodNames() const
{
    QStringList names;
    const QMetaObject* meta = metaObject();
    for (int index = 0; index < meta->methodCount(); ++index) {
        const QMetaMethod method = meta->method(index);
        const QString name = QString::fromLatin1(method.name());
        // An override declared again in a subclass appears once per class.
        if (isPageMethod(method) && !names.contains(name))
            names.append(name);
    }
    names.sort();
    return names;
}

bool KxWebViewJSApiHandler::invokeJsMethod(const QString& method, KxWebViewJSContext& context)
{
    const int index = pageMethodIndex(metaObject(), method);
    if (index < 0)
        return false;
    return metaObject()->method(index).invoke(this, Qt::DirectConnection, QGenericArgument("KxWebViewJSContext&", &context));
}

namespace {
const char kAnswerInfoPrefix[] = "answer:";
const char* const kAnswerModeNames[] = {"now", "callback", "result", "events", "progress"};
} // namespace

KxWebViewJSApiHandler::AnswerMode KxWebViewJSApiHandler::answerMode(const QString& method) const
{
    // The most derived class's declaration counts: a subclass may answer its own way.
    const QByteArray name = kAnswerInfoPrefix + method.toLatin1();
    const int index = metaObject()->indexOfClassInfo(name.constData());
    if (index < 0)
        return AnswerNow;
    return answerModeFromName(QString::fromLatin1(metaObject()->classInfo(index).value()));
}

QString KxWebViewJSApiHandler::answerModeName(AnswerMode mode)
{
    const int index = static_cast<int>(mode);
    return index >= 0 && index < int(std::size(kAnswerModeNames)) ? QString::fromLatin1(kAnswerModeNames[index])
                                                                  : QString::fromLatin1(kAnswerModeNames[0]);
}

KxWebViewJSApiHandler::AnswerMode KxWebViewJSApiHandler::answerModeFromName(const QString& name)
{
    for (int index = 0; index < int(std::size(kAnswerModeNames)); ++index) {
        if (name == QLatin1String(kAnswerModeNames[index]))
            return static_cast<AnswerMode>(index);
    }
    return AnswerNow;
}
