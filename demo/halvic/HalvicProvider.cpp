#include "demo/halvic/HalvicProvider.h"

#include <httplib.h>

#include <chrono>

#include "demo/live/NginxPeer.h"

namespace demo {

namespace {

const char* const kLicensePath = "/albcmd/license";
const char* const kDownloadReportPath = "/albcmd/downloadreport";

std::string Value(const std::map<std::string, std::string>& inQuery, const std::string& inName) {
    const auto it = inQuery.find(inName);
    return it == inQuery.end() ? std::string() : it->second;
}

}  // namespace

HalvicProvider::HalvicProvider() = default;

HalvicProvider::~HalvicProvider() { Stop(); }

bool HalvicProvider::Start(const Options& inOptions) {
    Stop();
    m_error.clear();
    hvtest::LectureOptions lecture;
    lecture.seconds = kLectureSeconds;
    lecture.colourBars = true;
    lecture.hlsNames = false;
    m_lecture = hvtest::MakeLecture(lecture, &m_error);
    if (m_lecture.xmlPath.empty())
        return false;

    hvtest::NginxPeer::Options media;
    media.port = inOptions.mediaPort;
    m_media = std::make_unique<hvtest::NginxPeer>(media);
    if (!m_media->Ok()) {
        m_error = "media server: " + m_media->Error();
        return false;
    }
    if (!hvtest::ServeLecture(m_lecture.folder, ServedFolder())) {
        m_error = "cannot copy the lecture to " + ServedFolder();
        return false;
    }
    if (!StartService(inOptions.servicePort))
        return false;
    return !inOptions.site || StartSite(inOptions.sitePort);
}

bool HalvicProvider::StartSite(uint16_t inPort) {
    if (m_site.Start(inPort, ServiceUrl()))
        return true;
    m_error = m_site.Error();
    return false;
}

bool HalvicProvider::StartService(uint16_t inPort) {
    m_service = std::make_unique<httplib::Server>();
    m_service->Get(".*", [this](const httplib::Request& inRequest, httplib::Response& outResponse) {
        // cpp-httplib's parameters are form-decoded ('+' a space).
        std::map<std::string, std::string> query;
        for (const auto& [name, value] : inRequest.params)
            query.emplace(name, value);
        const ProviderRequest answered = Answer(inRequest.path, query);
        outResponse.status = answered.status;
        outResponse.set_content(answered.answer, "text/plain");
    });
    if (inPort == 0) {
        const int port = m_service->bind_to_any_port("127.0.0.1");
        m_servicePort = port > 0 ? static_cast<uint16_t>(port) : 0;
    } else if (m_service->bind_to_port("127.0.0.1", inPort)) {
        m_servicePort = inPort;
    }
    if (m_servicePort == 0) {
        m_error = "service: cannot listen on 127.0.0.1:" + std::to_string(inPort);
        m_service.reset();
        return false;
    }
    m_serviceEnded = false;
    m_serviceThread = std::thread([this] {
        m_service->listen_after_bind();
        m_serviceEnded = true;
    });
    // cpp-httplib's stop() does nothing before its loop runs: a Stop right
    // after Start would wait for the thread for ever.
    while (!m_service->is_running() && !m_serviceEnded)
        std::this_thread::yield();
    return true;
}

void HalvicProvider::Stop() {
    m_site.Stop();
    if (m_service) {
        m_service->stop();
        if (m_serviceThread.joinable())
            m_serviceThread.join();
        m_service.reset();
    }
    m_servicePort = 0;
    m_media.reset();
}

ProviderRequest HalvicProvider::Answer(const std::string& inPath, const std::map<std::string, std::string>& inQuery) {
    ProviderRequest request{inPath, inQuery, std::string(), 200};
    const bool license = inPath == kLicensePath;
    const std::string type = Value(inQuery, "type");
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!license && inPath != kDownloadReportPath) {
        request.status = 404;
        request.answer = "not found";
    } else if (type == "0") {
        const bool complete =
            !Value(inQuery, "siteid").empty() && !Value(inQuery, "userid").empty() && !Value(inQuery, "confid").empty();
        if (!complete)
            request.answer = license ? "1,false" : "0";
        else
            request.answer = std::to_string(m_nextSession++) + (license ? ",true" : "");
    } else if (type == "1" || type == "2") {
        request.answer = "ok";
    } else {
        request.status = 400;
        request.answer = "unknown type";
    }
    m_requests.push_back(request);
    m_changed.notify_all();
    return request;
}

uint16_t HalvicProvider::MediaPort() const { return m_media ? m_media->Port() : 0; }

std::string HalvicProvider::ServiceUrl() const { return "http://127.0.0.1:" + std::to_string(m_servicePort) + "/"; }

std::string HalvicProvider::LectureBaseUrl() const {
    return m_media ? m_media->Url(std::string("/cdn/") + kLectureId + "/") : std::string();
}

std::string HalvicProvider::ServedFolder() const {
    return m_media ? m_media->Root() + "/cdn/" + kLectureId : std::string();
}

std::vector<std::string> HalvicProvider::WaitMediaLog(size_t inLines, int inMaxMs) const {
    return m_media ? m_media->WaitAccessLog(inLines, inMaxMs) : std::vector<std::string>();
}

std::vector<ProviderRequest> HalvicProvider::Requests() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

bool HalvicProvider::WaitRequests(size_t inCount, int inMaxMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(inMaxMs), [&] { return m_requests.size() >= inCount; });
}

}  // namespace demo
