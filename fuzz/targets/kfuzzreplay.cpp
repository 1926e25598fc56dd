// Runs a fuzz target's entry function over files, as libFuzzer would run one input, for the
// normal test build (any compiler, no libFuzzer): every file named, and every file in every
// folder named (but hidden ones), in name order; a folder that is not there holds nothing. A
// finding aborts as it does under libFuzzer.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        if (info.isDir()) {
            const QDir folder(path);
            for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
                files.append(folder.filePath(name));
        } else {
            files.append(path);
        }
    }
    int replayed = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        std::fprintf(stderr, "replaying %s (%d bytes)\n", qPrintable(path), int(bytes.size()));
        // A copy of exactly the input's size, so that a read past its end is caught.
        auto* copy = new uint8_t[size_t(bytes.size()) + (bytes.isEmpty() ? 1 : 0)];
        std::copy(bytes.constData(), bytes.constData() + bytes.size(), copy);
        LLVMFuzzerTestOneInput(copy, size_t(bytes.size()));
        delete[] copy;
        ++replayed;
    }
    std::printf("replayed %d inputs\n", replayed);
    return 0;
}
