// A program built against an installed tree with nothing but pkg-config: it includes every
// installed header (listed by the test in allheaders.h) and reports, as one JSON line, where
// the installed library finds its shipped plug-ins and error page, and whether a shipped
// plug-in loads from there.
#include "allheaders.h"

#include <krt/kcoreapplication.h>
#include <krt/kpluginconfig.h>
#include <krt/krt.h>
#include <resource/kzembapluginloader.h>
#include <webwidget/kzembawebwidgetlite.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {
class ProbeWidget : public KZembaWebWidgetLite
{
public:
    ProbeWidget()
        : KZembaWebWidgetLite(nullptr, QStringLiteral("probe"), zemba::base::KZembaWidgetTypeLite)
    {
    }
    vdllite::KxCommonJsApi* createJsApi(KxWebViewContainer*) override { return nullptr; }
};
} // namespace

int main(int argc, char** argv)
{
    KCoreApplication app(argc, argv);
    ProbeWidget widget;
    const QJsonObject report{
        {QStringLiteral("workingFolder"), QDir::currentPath()},
        {QStringLiteral("shippedPlugins"), kpluginconfig::shippedPluginsRoot()},
        {QStringLiteral("shippedResources"), krt::i18n::shippedPluginsRoot()},
        {QStringLiteral("coreLitePath"), kpluginconfig::getPluginPath(QStringLiteral("kzembacorelite"))},
        {QStringLiteral("coreLiteLoaded"), kzemba::KZembaPluginLoader::getCoreLite() != nullptr},
        {QStringLiteral("errorPage"), widget.getErrorPage()},
    };
    std::fputs(QJsonDocument(report).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
    return 0;
}
