// The page view draws whatever GL context the rest of the process left
// current: on X, Qt's web views and scene graph leave a GLX context current
// on the main thread, and a thread holds one window-system binding at a
// time. A page drawn after a web class must show as it does alone, and the
// other context must be current again afterwards.
#include "doc_test_support.h"

#include "halvic/sdk/kit/GLView.h"

#include "tests/support/ManualClockScope.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <GL/glx.h>

#include <string>

namespace {

// A GLX context current on a small window, as Qt leaves its own.
class CurrentGlxContext {
public:
    explicit CurrentGlxContext(const std::string& display)
    {
        m_display = XOpenDisplay(display.c_str());
        if (!m_display)
            return;
        int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
        XVisualInfo* visual = glXChooseVisual(m_display, DefaultScreen(m_display), attributes);
        if (!visual)
            return;
        m_context = glXCreateContext(m_display, visual, nullptr, True);
        XSetWindowAttributes set{};
        set.colormap = XCreateColormap(m_display, DefaultRootWindow(m_display), visual->visual, AllocNone);
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, 16, 16, 0, visual->depth, InputOutput,
                                 visual->visual, CWColormap, &set);
        XFree(visual);
        m_current = m_context && glXMakeCurrent(m_display, m_window, m_context);
    }
    ~CurrentGlxContext()
    {
        if (!m_display)
            return;
        glXMakeCurrent(m_display, None, nullptr);
        if (m_context)
            glXDestroyContext(m_display, m_context);
        if (m_window)
            XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    bool current() const { return m_current; }
    GLXContext context() const { return m_context; }
    Window window() const { return m_window; }

private:
    Display* m_display = nullptr;
    GLXContext m_context = nullptr;
    Window m_window = 0;
    bool m_current = false;
};

std::shared_ptr<HVPDocPage> redAndBluePage()
{
    auto page = std::make_shared<HVPDocPage>();
    page->pageData = doctest::twoColourJpeg(80, 60);
    page->pageWidth = 80;
    page->pageHeight = 60;
    return page;
}

TEST(DocViewBesideGlx, APageDrawsWhileAnotherBindingsContextIsCurrentAndThatContextComesBack)
{
    tltest::ManualClockScope clock;
    tltest::VirtualDisplay server;
    std::string error;
    ASSERT_TRUE(server.start("64x64x24", error)) << error;
    const CurrentGlxContext other(server.name());
    ASSERT_TRUE(other.current()) << "no GLX context on the test's X server";

    auto log = std::make_shared<doctest::PlayerLog>();
    PageDrawingView view(os::Rect(0, 0, 40, 40), doctest::recordingFactory(log));
    view.setDocModeType(1);
    view.drawPage(redAndBluePage(), {}, {});
    view.glkView()->display();
    const QImage& picture = view.glkView()->picture();
    ASSERT_EQ(picture.size(), QSize(80, 80)) << "the page was not drawn";
    EXPECT_TRUE(doctest::near(doctest::pixel(picture, 20, 40), QColor(255, 0, 0)));
    EXPECT_TRUE(doctest::near(doctest::pixel(picture, 60, 40), QColor(0, 0, 255)));

    EXPECT_EQ(glXGetCurrentContext(), other.context());
    EXPECT_EQ(glXGetCurrentDrawable(), other.window());
    // Torn down with the other context current: the player's release runs in its own.
    view.clearLastPageAndAnno();
    EXPECT_EQ(glXGetCurrentContext(), other.context());
}

}  // namespace
