// zemba-jscall through the real binary: a script in, one JSON line per event out.
#include "ktestapplication.h"
#include "ktesthttpserver.h"
#include "ktestruntime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// Runs zemba-jscall as a child process against a fresh KTestRuntime for each test function, with
// the runtime's path passed by --runtime. Each test compares the JSON lines the tool writes.
class TstZembaJsCall : public QObject
{
    Q_OBJECT

private:
    // Outcome of one tool run. exitCode stays -1 when the tool had to be killed. lines holds one
    // object per non-empty output line, and rawOut holds the whole standard output.
    struct Run
    {
        int exitCode = -1;
        QList<QJsonObject> lines;
        QByteArray rawOut;
    };

    // The event loop runs meanwhile: the test's own server must answer the tool.
    Run run(const QByteArray& script, const QStringList& extraArgs = {},
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProgram(QStringLiteral(ZEMBA_JSCALL_PATH));
        // The runtime arguments come first, and the caller's extraArgs follow them.
        process.setArguments(QStringList{"--runtime", m_runtime->path()} + extraArgs);
        process.setProcessEnvironment(environment);
        process.start();
        // The whole script is written before the write channel is closed; the close marks the end
        // of the tool's input.
        process.write(script);
        process.closeWriteChannel();
        Run result;
        // Waits up to 240000 ms, four minutes, for the long scripts. On timeout the process is
        // killed and a Run with exit code -1 and no lines is returned.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 240000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        result.rawOut = process.readAllStandardOutput();
        // A line that is not a JSON object becomes an empty QJsonObject, so it still counts in
        // lines and fails a comparison.
        for (const QByteArray& line : result.rawOut.split('\n')) {
            if (!line.isEmpty())
                result.lines.append(QJsonDocument::fromJson(line).object());
        }
        return result;
    }

    // For long scripts: the sanitizer's quick stack unwinding and no leak check in the tool
    // (its leaks are checked by the short scripts), and freed memory not held back for long,
    // so that peaks compare.
    static QProcessEnvironment quickSanitizer()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // insert replaces any ASAN_OPTIONS the test itself runs with rather than adding to it.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=16");
        return environment;
    }

private slots:
    // Each test function gets its own runtime, which the tool then reads through --runtime.
    void init() { m_runtime = std::make_unique<KTestRuntime>(); }
    void cleanup() { m_runtime.reset(); }

    void scriptOfCallsPushesAndWaits()
    {
        QFile file(QStringLiteral(KZEMBA_TOOLS_DATA "/script.jsonl"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray script = file.readAll();
        const Run result = run(script, {"--api", "common"});
        // Exit code 1 is expected here, where the output holds error lines, against 0 for the
        // scripts without them.
        QCOMPARE(result.exitCode, 1);

        const QList<QJsonObject> expected{
            // The early event waited for the registration and arrives during that call.
            {{"deliver", "onPush"},
             {"text", "{\"action\":\"early\",\"params\":{\"n\":1}}"},
             {"json", QJsonObject{{"action", "early"}, {"params", QJsonObject{{"n", 1}}}}}},
            {{"call", "registPushUIEventHandler"}, {"answer", QJsonValue::Null}},
            {{"deliver", "onPush"},
             {"text", "{\"action\":\"late\",\"params\":{\"n\":2}}"},
             {"json", QJsonObject{{"action", "late"}, {"params", QJsonObject{{"n", 2}}}}}},
            {{"error", "line 5: not a JSON object"}},
            {{"call", "noSuchMethod"},
             {"answer", QJsonObject{{"callstatus", "error"}, {"errormsg", "no such method: noSuchMethod"}}}},
            {{"call", "getSkinColorConfig"},
             {"answer", QJsonObject{{"callstatus", "error"}, {"errormsg", "not supported by zemba-jscall"}}}},
            {{"timeout", "onPush"}},
            {{"error", "line 11: unknown command"}},
            {{"error", "line 12: \"call\" needs a name, an \"args\" object and a \"callback\" text"}},
        };
        // The QList comparison checks both the count and the order, so an extra or reordered line
        // fails.
        QCOMPARE(result.lines, expected);
    }

    // The default object is the one the suite creates: its skin colours come from the theme,
    // and its utility name spaces answer.
    void litePageScript()
    {
        // The dark skin is set before the run, so the colour answers expected below come from that
        // theme.
        m_runtime->setValue("ui/skinName", "dark");
        QFile file(QStringLiteral(KZEMBA_TOOLS_DATA "/lite.jsonl"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Run result = run(file.readAll());
        QCOMPARE(result.exitCode, 0);

        const QList<QJsonObject> expected{
            {{"call", "getSkinColorConfig"},
             {"answer", QJsonObject{{"callstatus", "ok"},
                                    {"result", QJsonObject{{"dlg-background-01", "#2b2d33"}, {"no-such-key", ""}}}}}},
            {{"call", "getSkinHintConfig"},
             {"answer", QJsonObject{{"callstatus", "ok"}, {"result", QJsonObject{{"dlg-background-01", "#2b2d33"}}}}}},
            {{"call", "checkFontsExist"},
             {"answer", QJsonObject{{"callstatus", "error"}, {"errormsg", "input json invalid. no fontNames."}}}},
            {{"call", "getZembaPageEnabled"}, {"answer", QJsonObject{{"code", false}, {"result", "args empty"}}}},
            {{"call", "openZembaPage"},
             {"answer", QJsonObject{{"result", false}, {"message", "entry cannot be empty"}}}},
            {{"call", "notifyComponentMsg"}, {"answer", QJsonObject{{"result", false}}}},
            // Without the base plug-in the plug-in cannot be prepared; the page hears it at once.
            {{"deliver", "pluginloadFailed"},
             {"text", "{\"name\":\"p1\"}"},
             {"json", QJsonObject{{"name", "p1"}}}},
            {{"call", "zemba.util.openVantaPluginPage"}, {"answer", QJsonValue::Null}},
        };
        QCOMPARE(result.lines, expected);
    }

    void cleanScriptExitsZero()
    {
        // The blank line between commands is skipped, and the wait gives no output line, so only
        // the call's answer is written.
        const Run result = run("{\"call\": \"showWindow\"}\n\n{\"wait\": 0}");
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.lines, (QList<QJsonObject>{{{"call", "showWindow"}, {"answer", QJsonValue::Null}}}));
    }

    void logsStayOutOfTheOutput()
    {
        // The method name carries a signature. The tool still answers with exactly one line, and
        // the warning goes only to the runtime's log.
        const Run result = run("{\"call\": \"echo(KxWebViewJSContext&)\"}");
        QCOMPARE(result.lines.size(), 1);
        QVERIFY(!result.rawOut.contains("WARNING"));
        QVERIFY(m_runtime->hasLog("WARNING", "KxWebViewContainer", "no such method: echo(KxWebViewJSContext&)"));
    }

    void browserEventsAreScriptable()
    {
        // Each outcome object decides what its load reports, as the expected lines show. Code 302
        // gives loadFinishedWithCode followed by a successful loadFinished, while ok false gives
        // only a failed loadFinished with the message.
        const Run result = run("{\"createBrowser\": \"http://127.0.0.1:9/store\", \"outcome\": {\"code\": 302}}\n"
                               "{\"wait\": 20}\n"
                               "{\"load\": \"http://127.0.0.1:9/gone\", "
                               "\"outcome\": {\"ok\": false, \"message\": \"net::ERR_FAILED\"}}\n"
                               "{\"wait\": 20}\n"
                               "{\"httpCode\": 404, \"url\": \"http://127.0.0.1:9/app.js\"}\n"
                               "{\"renderProcessEnded\": 2}\n"
                               "{\"browserException\": 5}\n"
                               "{\"scriptReady\": true}\n");
        QCOMPARE(result.exitCode, 0);
        const QList<QJsonObject> expected{
            {{"event", "browserCreated"}},
            {{"event", "loadFinishedWithCode"}, {"url", "http://127.0.0.1:9/store"}, {"code", 302}},
            {{"event", "loadFinished"}, {"ok", true}, {"url", "http://127.0.0.1:9/store"}, {"message", ""}},
            {{"event", "loadFinished"}, {"ok", false}, {"url", "http://127.0.0.1:9/gone"}, {"message", "net::ERR_FAILED"}},
            {{"event", "loadFinishedWithCode"}, {"url", "http://127.0.0.1:9/app.js"}, {"code", 404}},
            {{"event", "renderProcessTerminated"}, {"status", 2}},
            {{"event", "browserException"}, {"code", 5}},
            {{"call", "onScriptReady"}, {"answer", QJsonValue::Null}},
        };
        QCOMPARE(result.lines, expected);
    }

    // --stats: the bridge's figures of the script's calls, and the tool's peak memory.
    void statsAtTheEnd()
    {
        // Four calls: two to showWindow, one to an unknown method, one with arguments.
        const Run result = run("{\"call\": \"showWindow\"}\n"
                               "{\"call\": \"showWindow\"}\n"
                               "{\"call\": \"noSuchMethod\"}\n"
                               "{\"call\": \"getMatchParams\", \"args\": {\"a\": 1}}\n",
                               {"--stats"});
        QCOMPARE(result.exitCode, 0);
        // Four answer lines plus a final line with the statistics.
        QCOMPARE(result.lines.size(), 5);
        const QJsonObject last = result.lines.last();
        QVERIFY(last.value("maxResidentKiB").toDouble() > 0);
        const QJsonObject stats = last.value("stats").toObject();
        // calls counts all four, the refused one included; refusals and errors are one each.
        QCOMPARE(stats.value("calls").toInt(), 4);
        QCOMPARE(stats.value("refusals").toInt(), 1);
        QCOMPARE(stats.value("errors").toInt(), 1);
        // The methods list is expected busiest first, so its first entry is showWindow with two
        // calls, both timed.
        const QJsonObject busiest = stats.value("methods").toArray().first().toObject();
        QCOMPARE(busiest.value("method").toString(), QStringLiteral("showWindow"));
        QCOMPARE(busiest.value("calls").toInt(), 2);
        QCOMPARE(busiest.value("toAnswerMs").toObject().value("count").toInt(), 2);
    }

    // A long script: every delivery is written once, in order, and each waitFor takes one.
    void longScriptOfSmallDeliveries()
    {
        // Each delivery is one push plus one waitFor, so the script holds 40001 lines.
        const int deliveries = 20000;
        QByteArray script = "{\"call\": \"registPushUIEventHandler\", \"args\": {\"handler\": \"onPush\"}}\n";
        for (int i = 0; i < deliveries; ++i) {
            script += "{\"push\": {\"action\": \"tick\", \"data\": {\"n\": " + QByteArray::number(i) + "}}}\n"
                      "{\"waitFor\": \"onPush\", \"timeout\": 5000}\n";
        }
        const Run result = run(script, {"--api", "common"}, quickSanitizer());
        QCOMPARE(result.exitCode, 0);
        // One line for the registration's answer, then one per delivery; waitFor writes nothing of
        // its own.
        QCOMPARE(result.lines.size(), deliveries + 1);
        for (int i = 0; i < deliveries; i += 997) {
            const QJsonObject line = result.lines.at(i + 1);
            QCOMPARE(line.value("deliver").toString(), QStringLiteral("onPush"));
            QCOMPARE(line.value("json").toObject().value("params").toObject().value("n").toInt(), i);
        }
    }

    // Answers of 1 MB each are written and forgotten: seven times as many take no more memory.
    void bigAnswersAreNotKept()
    {
        KTestHttpServer server;
        QVERIFY(server.start());
        // The body is 1,000,000 bytes of 'x', so each delivered text must have exactly 1000 * 1000
        // characters.
        server.setAnswer("/big", KTestHttpAnswer(200, QByteArray(1000 * 1000, 'x')));
        const auto script = [&](int answers) {
            QByteArray text;
            for (int i = 0; i < answers; ++i) {
                text += "{\"call\": \"httpGet\", \"args\": {\"url\": \"" + server.url("/big").toUtf8()
                    + "\", \"type\": \"text\", \"timeout\": 60000, \"callback\": \"onBig\"}}\n"
                      "{\"waitFor\": \"onBig\", \"timeout\": 60000}\n";
            }
            return text;
        };
        const auto peakKiB = [&](int answers) {
            // --stats makes the last line carry maxResidentKiB, the figure the two runs are
            // compared by.
            const Run result = run(script(answers), {"--no-plugins", "--stats"}, quickSanitizer());
            // A failed run or a wrong line count yields -1, which the check below reports together
            // with the other value.
            if (result.exitCode != 0 || result.lines.size() != answers * 2 + 1)
                return -1.0;
            // Lines come in pairs, the call's answer and then its delivery, so odd indices are the
            // deliveries; the last line, the statistics, is skipped.
            for (int i = 1; i < result.lines.size() - 1; i += 2) {
                if (result.lines.at(i).value("text").toString().size() != 1000 * 1000)
                    return -1.0;
            }
            return result.lines.last().value("maxResidentKiB").toDouble();
        };
        // 10 answers and then 70: sixty more of 1 MB each between the two runs.
        const double few = peakKiB(10);
        const double many = peakKiB(70);
        // The growth allowed next is 48 * 1024 KiB, 48 MiB, well under what keeping the sixty
        // extra answers would add.
        QVERIFY2(few > 0 && many > 0, qPrintable(QStringLiteral("%1 %2").arg(few).arg(many)));
        // Sixty more answers kept would be 120 MiB more (as UTF-16 text).
        QVERIFY2(many < few + 48 * 1024, qPrintable(QStringLiteral("%1 KiB, then %2 KiB").arg(few).arg(many)));
    }

    void unknownApiIsRefused()
    {
        // The script is empty, so the exit code and the absence of output come from the unknown
        // --api value alone.
        const Run result = run("", {"--api", "nonsense"});
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.lines.isEmpty());
    }

private:
    // Reset between test functions, so the tool never sees another test's settings.
    std::unique_ptr<KTestRuntime> m_runtime;
};

KZEMBA_TEST_MAIN(TstZembaJsCall)
#include "tst_zembajscall.moc"
