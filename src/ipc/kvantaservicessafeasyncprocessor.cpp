#include "kvantaservicessafeasyncprocessor.h"

#include <vanta/kvantaasyncchannel.h>

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <algorithm>
#include <memory>

using apache::thrift::TApplicationException;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TProtocol;
using apache::thrift::transport::TMemoryBuffer;

namespace {

// The reply a synchronous processor writes for a throwing handler.
bool writeExceptionReply(TProtocol* out, const std::string& name, int32_t seqid, const std::string& text)
{
    try {
        const TApplicationException error(TApplicationException::UNKNOWN, text);
        out->writeMessageBegin(name, apache::thrift::protocol::T_EXCEPTION, seqid);
        error.write(out);
        out->writeMessageEnd();
        out->getTransport()->writeEnd();
        out->getTransport()->flush();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The binary reader makes room for a string as large as its length claims before it reads a
// byte of it, and the generated readers size a list to its claimed count (a struct counts as
// taking no bytes, so the transport's own check lets any count of them pass): a message of a
// few bytes could have the process allocate gigabytes. Nothing in a message is larger than
// the message, and each element of a container takes at least one byte of it.
void limitClaims(TProtocol* in)
{
    auto* binary = dynamic_cast<TBinaryProtocol*>(in);
    if (!binary)
        return;
    uint32_t limit = KVantaAsyncChannel::MaxFrameBytes;
    if (auto* buffer = dynamic_cast<TMemoryBuffer*>(in->getTransport().get()))
        limit = std::min(limit, buffer->available_read());
    // A limit of 0 would mean none.
    const auto bounded = static_cast<int32_t>(std::max<uint32_t>(limit, 1));
    binary->setStringSizeLimit(bounded);
    binary->setContainerSizeLimit(bounded);
}

} // namespace

KVantaServicesSafeAsyncProcessor::KVantaServicesSafeAsyncProcessor(
    std::shared_ptr<qox::kvanta::kvantaservicesCobSvIf> handler)
    : kvantaservicesAsyncProcessor(std::move(handler))
{
}

KVantaServicesSafeAsyncProcessor::~KVantaServicesSafeAsyncProcessor() = default;

void KVantaServicesSafeAsyncProcessor::process(std::function<void(bool success)> cob, std::shared_ptr<TProtocol> in,
                                               std::shared_ptr<TProtocol> out)
{
    limitClaims(in.get());
    kvantaservicesAsyncProcessor::process(std::move(cob), std::move(in), std::move(out));
}

void KVantaServicesSafeAsyncProcessor::dispatchCall(std::function<void(bool ok)> cob, TProtocol* in, TProtocol* out,
                                                    const std::string& name, int32_t seqid)
{
    // A handler may answer and throw afterwards; then the call has its reply already and the
    // continuation must not run twice.
    const auto answered = std::make_shared<bool>(false);
    auto tracked = [cob, answered](bool ok) {
        *answered = true;
        cob(ok);
    };
    std::string text;
    try {
        kvantaservicesAsyncProcessor::dispatchCall(tracked, in, out, name, seqid);
        return;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "unknown exception";
    }
    if (*answered)
        return;
    // The generated code has read the call's arguments before the handler ran, so the input
    // is at the next message.
    cob(writeExceptionReply(out, name, seqid, text));
}
