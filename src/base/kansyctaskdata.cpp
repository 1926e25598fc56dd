#include "kansyctaskdata.h"

#include <QSharedPointer>
#include <QVariant>

#include <utility>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
Q_DECLARE_METATYPE(QSharedPointer<zemba::base::KAnsycTaskData>)
#endif

namespace zemba::base {

KAnsycTaskData::KAnsycTaskData(std::function<void()> callback)
    : m_callback(std::move(callback))
{
}

KAnsycTaskData::~KAnsycTaskData() = default;

void KAnsycTaskData::setCallback(std::function<void()> callback)
{
    m_callback = std::move(callback);
}

void KAnsycTaskData::run() const
{
    if (m_callback)
        m_callback();
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
// Qt keeps the user-data calls only for compatibility; they stay confined to this file.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

uint KAnsycTaskData::userDataId()
{
    static const uint id = QObject::registerUserData();
    return id;
}

KAnsycTaskData* KAnsycTaskData::attach(QObject* object, std::function<void()> callback)
{
    if (!object)
        return nullptr;
    auto* data = new KAnsycTaskData(std::move(callback));
    const uint id = userDataId();
    // setUserData does not free what it replaces.
    QObjectUserData* previous = object->userData(id);
    object->setUserData(id, data);
    delete previous;
    return data;
}

KAnsycTaskData* KAnsycTaskData::find(const QObject* object)
{
    if (!object)
        return nullptr;
    return static_cast<KAnsycTaskData*>(object->userData(userDataId()));
}

QT_WARNING_POP
#else
// The object's dynamic properties die with it, as user data does; replacing the property
// releases the data it held.
namespace {
const char kTaskDataProperty[] = "_kzemba_ansyctaskdata";
}

KAnsycTaskData* KAnsycTaskData::attach(QObject* object, std::function<void()> callback)
{
    if (!object)
        return nullptr;
    QSharedPointer<KAnsycTaskData> data(new KAnsycTaskData(std::move(callback)));
    object->setProperty(kTaskDataProperty, QVariant::fromValue(data));
    return data.data();
}

KAnsycTaskData* KAnsycTaskData::find(const QObject* object)
{
    if (!object)
        return nullptr;
    return object->property(kTaskDataProperty).value<QSharedPointer<KAnsycTaskData>>().data();
}
#endif

} // namespace zemba::base
