// The chat history of a recorded lecture whose record XML names no chat
// file: fetched page by page from the service's client API, kept when it
// falls inside the lecture's time span, grouped by second and written as a
// chat file in the layout the record XML reader folds in. Runs on the thread
// that created it; the sink hears the end once.
#ifndef HALVIC_DFLVREADER_VODCHAT_H
#define HALVIC_DFLVREADER_VODCHAT_H

#include <cstdint>
#include <memory>
#include <string>

#include "httprequest.h"
#include "refctl.h"
#include "threadctl.h"
#include "vodchatsink.h"

class TiXmlDocument;
class TiXmlElement;

class CVodChat : public IHttpRequestSink, public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    static constexpr uint32_t kRetry = 10;
    static constexpr size_t kMaxBody = 1023;
    // A service that always says "more" stops being asked after this page.
    static constexpr int kMaxPages = 1000;

    CVodChat();
    ~CVodChat() override;

    // Sends page 1; 0.
    int Init(const std::string& strURL, const std::string& strConfID, uint64_t llUserID, uint64_t llSiteID,
             const std::string& strSavePath, int64_t llStartTime, int64_t llEndTime, IVodChatGetSink* pSink);
    // Posts the current page.
    int SendRequest();
    // IHttpRequestSink
    void OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData) override;

    // Folds one reply page into the chat document; true when the next page is
    // wanted. Without a request or sink (fuzzing, tests of the parser).
    bool ParseReply(const std::string& strBody);
    // The lecture's span in seconds since the epoch (parser without Init).
    void SetSpan(int64_t llStartTime, int64_t llEndTime)
    {
        m_llStartTime = llStartTime;
        m_llEndTime = llEndTime;
    }
    // The request body of the current page.
    std::string BuildRequestBody() const;
    int GetPage() const { return m_nPage; }
    bool IsDone() const { return m_bDone; }
    bool IsFinished() const { return m_bFinished; }
    // The chat document as it would be saved; empty before the first kept message.
    std::string DocumentText() const;

private:
    void Finish();

    std::string m_strURL;
    std::string m_strConfID;
    uint64_t m_llUserID = 0;
    uint64_t m_llSiteID = 0;
    std::string m_strSavePath;
    int64_t m_llStartTime = 0;
    int64_t m_llEndTime = 0;
    int m_nPage = 1;
    bool m_bDone = false;
    bool m_bFinished = false;
    CSmartPointer<IHttpRequest> m_request;
    std::unique_ptr<TiXmlDocument> m_doc;
    TiXmlElement* m_pModule = nullptr;
    IVodChatGetSink* m_pSink = nullptr;
};

#endif
