#include "room_test_support.h"

#include <fstream>

#include "demo/live/ProgramRunner.h"
#include "flv_test_support.h"
#include "rtmppdu.h"
#include "runtime_test_support.h"

namespace hvtest {

std::vector<std::string> RoomRecordingSink::Calls() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
}

void RoomRecordingSink::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.clear();
}

bool RoomRecordingSink::WaitCalls(size_t inCount, int inMaxMs) const
{
    return WaitUntil([&] { return Calls().size() >= inCount; }, inMaxMs);
}

int CommandCapture::SendPdu(CRtmpPduBase* inPdu)
{
    CFlashStream out(inPdu->GetLength());
    const int rv = inPdu->Encode(out);
    m_sent.push_back(Sent{inPdu->GetType(), out.GetPackage()->FlattenPackage()});
    return rv;
}

bool XmlLintAccepts(const std::string& inXml)
{
    flvtest::TempFolder folder;
    const std::string path = folder.File("chat.xml");
    std::ofstream(path, std::ios::binary) << inXml;
    return RunProgram({"xmllint", "--noout", path}, 30000).exitCode == 0;
}

}  // namespace hvtest
