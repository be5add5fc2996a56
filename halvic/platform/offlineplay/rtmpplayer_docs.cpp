// PLACEHOLDER: the document pages of the RTMP live player belong to the
// document work, which replaces this file (with docpage.{h,cpp}). Until then
// page switches, annotations and document switches are ignored.
#include "rtmpplayer.h"

void CRtmpPlayer::ResetDocState()
{
    m_pageList.clear();
    m_curPage = m_pageList.end();
    m_pageTable.clear();
    m_bDocClosePending = false;
}

void CRtmpPlayer::PushDocument() {}
void CRtmpPlayer::OnImageData(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const std::string&) {}
void CRtmpPlayer::HandleEmsPage(uint32_t, uint32_t) {}
void CRtmpPlayer::OnAnnotation(const std::string&, uint32_t) {}
void CRtmpPlayer::AddAnimationFrame(const std::string&, uint32_t) {}
void CRtmpPlayer::AddAnimationStep(int32_t, uint32_t) {}
void CRtmpPlayer::OnDocumentSwitch(uint32_t, uint32_t, const std::string&) {}
