// Writes one info line to the log of the runtime folder it is given, then ends the way it
// is told: "exit" returns from main, "crash" waits `argv[4]` milliseconds and kills itself
// without any clean-up, as a crash would.
#include <krt/kruntimeconfig.h>
#include <vdllite/kxloggerlite.h>

#include <QString>

#include <csignal>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    krt::KRuntimeConfig::setRuntimeDir(QString::fromLocal8Bit(argv[1]));
    KxLoggerLite::writeInfo(QStringLiteral("LogWriter"), QString::fromLocal8Bit(argv[3]));
    if (qstrcmp(argv[2], "crash") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(argc > 4 ? atoi(argv[4]) : 0));
        std::raise(SIGKILL);
    }
    return 0;
}
