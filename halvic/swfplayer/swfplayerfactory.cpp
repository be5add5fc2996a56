/*
 * Creates and destroys the player and looks after its render handler. The constructor hands the
 * kit its callbacks and a first handler; InitRender replaces that handler and FreeRender drops it,
 * after which opening and drawing are refused until InitRender runs again. The colour and
 * rectangle set here are kept for later frames.
 */
#include "swfplayerimpl.h"

#include <cstdio>

#include "util.h"

namespace {

std::vector<uint8_t> CopyRange(const uint8_t* data, size_t size)
{
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

// The kit's errors are worth a line; its other messages are not.
void PrintKitMessage(const std::string& text, bool isError)
{
    if (isError)
        std::printf("%s\n", text.c_str());
}

std::string ReservedClipSetting()
{
    char name[256] = {};
    GetProfileString("general", "SwfReservedClip", "", name, sizeof name);
    return name;
}

} // namespace

SwfPlayerImpl::SwfPlayerImpl()
    : m_reservedClip(ReservedClipSetting())
{
    SwfSetMemoryOpener(CopyRange);
    SwfSetFileOpener(ReadSwfFile);
    SwfSetMessageCallback(PrintKitMessage);
    SwfSetFontTextureMode(1);
    m_handler = SwfCreateRenderHandler();
    SwfSetRenderHandler(m_handler);
}

SwfPlayerImpl::~SwfPlayerImpl()
{
    // The sink may be gone already: nothing here calls it.
    ReleaseMovie();
    SwfDeleteRenderHandler(m_handler);
}

void SwfPlayerImpl::SetSink(SwfPlayerSink* sink)
{
    m_sink = sink;
}

int SwfPlayerImpl::InitRender()
{
    Trace("InitRender");
    SwfDeleteRenderHandler(m_handler);
    m_handler = SwfCreateRenderHandler();
    SwfSetRenderHandler(m_handler);
    return 1;
}

void SwfPlayerImpl::FreeRender()
{
    Trace("FreeRender");
    SwfDeleteRenderHandler(m_handler);
    m_handler = nullptr;
}

void SwfPlayerImpl::SetRenderRect(float x, float y, float width, float height)
{
    m_rect[0] = x;
    m_rect[1] = y;
    m_rect[2] = width;
    m_rect[3] = height;
}

void SwfPlayerImpl::SetBackgroundColor(int red, int green, int blue)
{
    m_red = red;
    m_green = green;
    m_blue = blue;
    // The movie gets the low 8 bits of each channel, so 256 arrives as 0.
    if (m_movie)
        m_movie->SetBackgroundColor(
            {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue), 255});
}

SwfPlayerBase* CreateSwfPlayer()
{
    return new SwfPlayerImpl;
}

void DestroySwfPlayer(SwfPlayerBase* player)
{
    // The cast makes ~SwfPlayerImpl run whatever destructor the base declares, so the player must
    // come from CreateSwfPlayer; null is ignored.
    delete static_cast<SwfPlayerImpl*>(player);
}
