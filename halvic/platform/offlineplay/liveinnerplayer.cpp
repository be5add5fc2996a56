/*
 * Builds the inner player for a play type, either through an installed factory or, when none is
 * installed, through the built-in choice of RTMP, HTTP or HLS. The factory slot is shared by the
 * whole process, so a replacement affects each player created afterwards and none that already
 * exist.
 */
#include "liveinnerplayer.h"

#include "hlsliveplayer.h"
#include "httpplayer.h"
#include "logwrapper.h"
#include "rtmpplayer.h"

namespace {

LiveInnerPlayerFactory& InstalledFactory()
{
    static LiveInnerPlayerFactory s_factory;
    return s_factory;
}

// P cannot be deduced from the arguments and must be named by the caller. The settings are passed
// by position, so their order has to match the constructors of all three player classes; inExtra
// follows them and carries the HLS rate.
template <class P, class... Extra>
std::unique_ptr<ILiveInnerPlayer> Make(typename CLiveInnerPlayerT<P>::AacQuery inAacQuery,
                                       const LivePlayerSettings& s, Extra... inExtra)
{
    return std::make_unique<CLiveInnerPlayerT<P>>(inAacQuery, s.llSiteID, s.llUserID, s.strUserName,
                                                  s.strAlbAddress, s.nVideoRawType, s.nAudioType, s.bIsMobile,
                                                  s.strCacheDir, s.bDocBySWF, s.bDocPageAsData, inExtra...);
}

std::unique_ptr<ILiveInnerPlayer> CreateCorePlayer(int nPlayType, const LivePlayerSettings& s, int nRate)
{
    switch (nPlayType) {
    case LIVE_PLAY_RTMP:
        return Make<CRtmpPlayer>(&CRtmpPlayer::GetSpeakerAudioType, s);
    case LIVE_PLAY_HTTP:
        return Make<CHttpPlayer>(&CHttpPlayer::GetSpeakerFlag, s);
    case LIVE_PLAY_HLS:
        return Make<CHlsLivePlayer>(&CHlsLivePlayer::GetSpeakerFlag, s, nRate);
    default:
        UC_ERROR_TRACE("CreateLiveInnerPlayer, no player for play type " << nPlayType);
        return nullptr;
    }
}

}  // namespace

LiveInnerPlayerFactory SetLiveInnerPlayerFactory(LiveInnerPlayerFactory factory)
{
    // The old factory is moved out before the slot is overwritten, so a caller can put it back
    // later by passing the returned value in again.
    LiveInnerPlayerFactory previous = std::move(InstalledFactory());
    InstalledFactory() = std::move(factory);
    return previous;
}

std::unique_ptr<ILiveInnerPlayer> CreateLiveInnerPlayer(int nPlayType, const LivePlayerSettings& settings, int nRate)
{
    const LiveInnerPlayerFactory& factory = InstalledFactory();
    return factory ? factory(nPlayType, settings, nRate) : CreateCorePlayer(nPlayType, settings, nRate);
}
