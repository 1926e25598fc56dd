// The shell IPC service's processor as the library hands it out
// (KVantaServicesSafeAsyncProcessorFactory, KVantaServicesSafeAsyncProcessor), serving the
// messages of one connection in turn. Oracle: nothing but the Thrift library's own protocol
// and transport exceptions leaves process(), and those only when the handler has not run (a
// message header that cannot be read ends the connection); every message that the handler
// saw is answered exactly once: with its REPLY when the handler answered, with an EXCEPTION
// of kind "unknown" and the handler's text when it threw first, and the processor goes on to
// the next message.
//
// Input: one byte says how the handler behaves on each call (answer, throw a standard
// exception before or after answering, throw something that is no standard exception, throw
// one of Thrift's own exceptions), then the messages as they arrive (binary protocol).
#include "kfuzzsupport.h"

#include "ipc/kvantaservicessafeasyncprocessorfactory.h"

#include <thrift/TApplicationException.h>
#include <thrift/TOutput.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using apache::thrift::TApplicationException;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TMemoryBuffer;
using apache::thrift::transport::TTransportException;

namespace {

const char kTarget[] = "kvantaprocessor";

enum class Behaviour { Answer, Throw, AnswerThenThrow, ThrowNonStandard, ThrowThrift };

// What the handler did in the call being served.
struct Call
{
    bool handled = false;
    bool answered = false;
    bool threwFirst = false;
    std::string text;
};

class KFuzzHandler : public qox::kvanta::kvantaservicesCobSvNull
{
public:
    uint8_t behaviours = 0;
    int calls = 0;
    Call current;

    void transmitCommandline(std::function<void()> cob, const std::string& cmdline) override
    {
        handle([&] { cob(); }, cmdline);
    }
    void openFiles(std::function<void()> cob, const int64_t, const std::vector<qox::kvanta::FileItem>& files) override
    {
        handle([&] { cob(); }, std::to_string(files.size()));
    }
    void export2pdf(std::function<void(const bool&)> cob, const int64_t id, const std::string& path) override
    {
        handle([&] { cob(id % 2 == 0); }, path);
    }
    void getPageCount(std::function<void(const int32_t&)> cob) override
    {
        handle([&] { cob(7); }, "pages");
    }
    void docBackup(std::function<void(const int64_t&)> cob, const int64_t id, const std::string& name) override
    {
        handle([&] { cob(id); }, name);
    }
    void getStatisticsResult(std::function<void(const std::string&)> cob, const int64_t, const std::string& type) override
    {
        handle([&] { cob(type); }, type);
    }
    void queryDocInfo(std::function<void(const std::map<std::string, std::string>&)> cob, const int64_t id) override
    {
        handle([&] { cob({{"id", std::to_string(id)}}); }, "doc");
    }
    void ipcCall(std::function<void(const std::map<std::string, std::string>&)> cob, const std::string& method,
                 const std::map<std::string, std::string>& args) override
    {
        handle([&] { cob(args); }, method);
    }

private:
    template <typename Answer>
    void handle(Answer answer, const std::string& what)
    {
        const auto behaviour = Behaviour((behaviours >> (2 * (calls++ % 4))) % 4 + (behaviours & 0x80 ? 1 : 0));
        current.handled = true;
        current.text = "handler failed on " + what;
        switch (behaviour) {
        case Behaviour::Answer:
            current.answered = true;
            answer();
            return;
        case Behaviour::Throw:
            current.threwFirst = true;
            throw std::runtime_error(current.text);
        case Behaviour::AnswerThenThrow:
            current.answered = true;
            answer();
            throw std::runtime_error(current.text);
        case Behaviour::ThrowNonStandard:
            current.threwFirst = true;
            current.text = "unknown exception";
            throw 42;
        case Behaviour::ThrowThrift:
            current.threwFirst = true;
            throw TTransportException(TTransportException::UNKNOWN, current.text);
        }
    }
};

void ignoreThriftOutput(const char*) {}

void checkReply(const std::string& reply, const std::string& name, int32_t seqid, const Call& call)
{
    auto buffer = std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(reply.data())),
                                                  uint32_t(reply.size()));
    TBinaryProtocol in(buffer);
    std::string replyName;
    apache::thrift::protocol::TMessageType type;
    int32_t replySeqid = 0;
    try {
        in.readMessageBegin(replyName, type, replySeqid);
        if (replyName != name || replySeqid != seqid)
            kfuzz::fail(kTarget, QStringLiteral("the answer to %1 is named %2").arg(QString::fromStdString(name),
                                                                                   QString::fromStdString(replyName)));
        if (call.threwFirst) {
            if (type != apache::thrift::protocol::T_EXCEPTION)
                kfuzz::fail(kTarget, "a throwing handler's call was not answered with an exception");
            TApplicationException error;
            error.read(&in);
            // what() ends at a NUL that a method's argument may have brought into the text.
            if (error.getType() != TApplicationException::UNKNOWN || std::string(call.text.c_str()) != error.what())
                kfuzz::fail(kTarget, "the exception reply does not carry the handler's text: "
                                         + QString::fromStdString(error.what()));
        } else if (call.answered && type != apache::thrift::protocol::T_REPLY) {
            kfuzz::fail(kTarget, "an answered call got no REPLY");
        }
    } catch (const apache::thrift::TException& e) {
        kfuzz::fail(kTarget, "the answer does not read back: " + QString::fromUtf8(e.what()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The processor logs a message that is not a call; the fuzzer sends many.
    apache::thrift::GlobalOutput.setOutputFunction(ignoreThriftOutput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kfuzz::Input input(data, size);
    const auto handler = std::make_shared<KFuzzHandler>();
    handler->behaviours = input.byte();
    QByteArray messages = input.rest();
    KVantaServicesSafeAsyncProcessorFactory factory(
        std::make_shared<qox::kvanta::kvantaservicesCobSvIfSingletonFactory>(handler));
    const auto processor = factory.getProcessor(apache::thrift::TConnectionInfo());

    auto incoming = std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(messages.data()),
                                                    uint32_t(messages.size()));
    const auto in = std::make_shared<TBinaryProtocol>(incoming);
    for (int served = 0; served < 64 && incoming->available_read() > 0; ++served) {
        // The name and sequence number the call announces, read ahead on a copy.
        std::string name;
        int32_t seqid = 0;
        {
            uint32_t left = incoming->available_read();
            const uint8_t* ahead = incoming->borrow(nullptr, &left);
            auto copy = std::make_shared<TMemoryBuffer>(const_cast<uint8_t*>(ahead), left);
            const auto limit = static_cast<int32_t>(std::max<uint32_t>(left, 1));
            TBinaryProtocol peek(copy, limit, limit, false, true);
            apache::thrift::protocol::TMessageType type;
            try {
                peek.readMessageBegin(name, type, seqid);
            } catch (const apache::thrift::TException&) {
            }
        }
        auto reply = std::make_shared<TMemoryBuffer>();
        handler->current = Call();
        int completions = 0;
        bool succeeded = false;
        try {
            processor->process(
                [&](bool ok) {
                    ++completions;
                    succeeded = ok;
                },
                in, std::make_shared<TBinaryProtocol>(reply));
        } catch (const TProtocolException& e) {
            if (handler->current.handled)
                kfuzz::fail(kTarget, "a protocol exception after the handler ran: " + QString::fromUtf8(e.what()));
            break;
        } catch (const TTransportException& e) {
            if (handler->current.handled)
                kfuzz::fail(kTarget, "a transport exception after the handler ran: " + QString::fromUtf8(e.what()));
            break;
        } catch (const std::exception& e) {
            kfuzz::fail(kTarget, "an exception left the processor: " + QString::fromUtf8(e.what()));
        } catch (...) {
            kfuzz::fail(kTarget, "something that is no exception left the processor");
        }
        if (completions != 1)
            kfuzz::fail(kTarget, QStringLiteral("the call completed %1 times").arg(completions));
        if (handler->current.handled) {
            if (!succeeded)
                kfuzz::fail(kTarget, "a call the handler saw completed as failed");
            checkReply(reply->getBufferAsString(), name, seqid, handler->current);
        }
        if (!succeeded)
            break;
    }
    return 0;
}
