// Feeds arbitrary bytes, as the other computer would send them, through the
// transfer worker's frame reader, and every payload through the payload
// readers and the receive-name check.
#include "FuzzSupport.h"
#include "untPeerLink.h"
#include "untReceivePath.h"
#include "untTransferChannel.h"
#include "untTransferFrame.h"

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Prepare();
    return 0;
}

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void readPayload(const QString& saveFolder, const QString& text)
{
    if (const auto list = ParseListInfo(text))
        check(list->first >= 0 && list->first <= MaxListItems && list->second >= 0);
    if (const auto head = ParseFileHead(text))
        check(head->second >= 0 && head->second <= head->first);
    const TFileListItem item = ParseItemInfo(text);
    check(item.Size >= 0);
    (void)ParseFileRequest(text);
    for (const QString& name : {text, item.RecvFileName}) {
        if (const std::optional<QString> path = ReceivePath(saveFolder, name)) {
            check(path->startsWith(saveFolder + u'/'));
            check(!path->split(u'/').contains(QStringLiteral("..")));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString saveFolder = fuzz::Prepare() + QStringLiteral("/save");
    // More than a socket buffer would hold without a reader.
    if (size > 100000)
        return 0;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    if (size > 0)
        check(::write(ends[0], data, size) == ssize_t(size));
    ::close(ends[0]);
    TTransferChannel channel(std::make_shared<TPeerLink>(ends[1], QByteArray()));
    while (const std::optional<TTransferFrame> frame = channel.ReadFrame(std::chrono::milliseconds(0))) {
        check(frame->Data.size() <= qsizetype(MaxFramePayload));
        readPayload(saveFolder, frame->Text());
    }
    return 0;
}
