/*
 * Checks the off-screen OpenGL ES surface that the drawing tests rely on: its context, picture
 * size, row order, stencil and separation from other surfaces. A test makes a surface, draws while
 * a Scope keeps its context current, and calls ReadPixels once the Scope has closed. The small
 * helpers issue plain GL calls, so they need an open Scope.
 */
#include "glsurface.h"
#include "swfkit_test_support.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<CSwfGlSurface> MakeSurface(int width, int height)
{
    std::string error;
    auto surface = CSwfGlSurface::Create(width, height, &error);
    EXPECT_NE(surface, nullptr) << error;
    return surface;
}

// The corners run in a zigzag, so the strip's two triangles share a diagonal and fill the
// rectangle. The colour is whatever glColor4f set last.
void FillQuad(float x0, float y0, float x1, float y1)
{
    const GLfloat vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Pixel coordinates with y down, as the read-back rows are.
void PixelProjection(int width, int height)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the height and top is 0, which turns GL's upward y axis over.
    glOrthof(0, static_cast<GLfloat>(width), static_cast<GLfloat>(height), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The stencil is cleared to 0 as well, which the mask test needs: there only pixels later set to 1
// may be drawn.
void Clear(float r, float g, float b)
{
    glClearColor(r, g, b, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

} // namespace

TEST(SwfGlSurface, IsAnEs11ContextWithAnEightBitStencil)
{
    auto surface = MakeSurface(16, 16);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->StencilBits(), 8);
    EXPECT_NE(surface->Version().find("OpenGL ES-CM 1.1"), std::string::npos) << surface->Version();
    // llvmpipe is Mesa's software rasteriser, the one LIBGL_ALWAYS_SOFTWARE asks for.
    EXPECT_NE(surface->Renderer().find("llvmpipe"), std::string::npos) << surface->Renderer();
}

TEST(SwfGlSurface, ReadsBackTopDownRows)
{
    auto surface = MakeSurface(20, 10);
    ASSERT_NE(surface, nullptr);
    {
        CSwfGlSurface::Scope draw(*surface);
        ASSERT_TRUE(draw);
        Clear(0, 0, 1);
        PixelProjection(20, 10);
        glColor4f(1, 0, 0, 1);
        FillQuad(0, 0, 20, 3);  // the top three rows
    }
    const auto pixels = surface->ReadPixels();
    ASSERT_EQ(pixels.size(), 20u * 10u * 4u);
    // GL itself returns the bottom row first. Without the flip, row 1 would come from the blue
    // part and row 8 from the red band.
    EXPECT_TRUE(NearRgba(PixelAt(pixels, 20, 5, 1), {255, 0, 0, 255}));
    EXPECT_TRUE(NearRgba(PixelAt(pixels, 20, 5, 8), {0, 0, 255, 255}));
}

TEST(SwfGlSurface, StencilMasksAQuad)
{
    auto surface = MakeSurface(32, 32);
    ASSERT_NE(surface, nullptr);
    {
        CSwfGlSurface::Scope draw(*surface);
        ASSERT_TRUE(draw);
        Clear(0, 0, 0);
        PixelProjection(32, 32);
        glEnable(GL_STENCIL_TEST);
        // With colour writes off, the first quad leaves its mark in the stencil alone.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glStencilFunc(GL_ALWAYS, 1, 0xff);
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
        FillQuad(0, 0, 16, 32);  // the left half becomes the mask
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Now only pixels whose stencil is 1 pass, and KEEP leaves the mask as it is. The second
        // quad covers all 32 columns but lands on x 0..15, so x 8 turns green and x 24 stays
        // black.
        glStencilFunc(GL_EQUAL, 1, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glColor4f(0, 1, 0, 1);
        FillQuad(0, 0, 32, 32);
        glDisable(GL_STENCIL_TEST);
    }
    const auto pixels = surface->ReadPixels();
    EXPECT_TRUE(NearRgba(PixelAt(pixels, 32, 8, 16), {0, 255, 0, 255}));
    EXPECT_TRUE(NearRgba(PixelAt(pixels, 32, 24, 16), {0, 0, 0, 255}));
}

TEST(SwfGlSurface, TwoSurfacesKeepTheirOwnPictures)
{
    auto first = MakeSurface(8, 8);
    auto second = MakeSurface(12, 6);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    {
        CSwfGlSurface::Scope draw(*first);
        Clear(1, 0, 0);
    }
    {
        CSwfGlSurface::Scope draw(*second);
        Clear(0, 1, 0);
    }
    // The sizes differ too, so a mixed-up buffer would show in the pixel positions as well as the
    // colours. (11, 5) is the last pixel of the 12 x 6 picture.
    EXPECT_TRUE(NearRgba(PixelAt(first->ReadPixels(), 8, 4, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(NearRgba(PixelAt(second->ReadPixels(), 12, 11, 5), {0, 255, 0, 255}));
}

TEST(SwfGlSurface, ResizeGivesAPictureOfTheNewSize)
{
    auto surface = MakeSurface(8, 8);
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(surface->Resize(40, 24));
    EXPECT_EQ(surface->Width(), 40);
    EXPECT_EQ(surface->Height(), 24);
    {
        CSwfGlSurface::Scope draw(*surface);
        Clear(1, 1, 0);
        GLint viewport[4] = {};
        // The viewport is asked for separately because glClear ignores it: a stale 8 x 8 viewport
        // would still give a fully yellow picture.
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 40);
        EXPECT_EQ(viewport[3], 24);
    }
    const auto pixels = surface->ReadPixels();
    ASSERT_EQ(pixels.size(), 40u * 24u * 4u);
    EXPECT_TRUE(NearRgba(PixelAt(pixels, 40, 39, 23), {255, 255, 0, 255}));
    // A zero width is refused with false.
    EXPECT_FALSE(surface->Resize(0, 5));
}

TEST(SwfGlSurface, ANewSurfaceDrawsAfterTheLastWasDestroyed)
{
    // The surface dies at the end of each round, so the second and third rounds start with none
    // alive.
    for (int round = 0; round < 3; ++round) {
        auto surface = MakeSurface(4, 4);
        ASSERT_NE(surface, nullptr);
        {
            CSwfGlSurface::Scope draw(*surface);
            Clear(0, 0, 1);
        }
        EXPECT_TRUE(NearRgba(PixelAt(surface->ReadPixels(), 4, 0, 0), {0, 0, 255, 255}));
    }
}

TEST(SwfGlSurface, EndDrawLeavesNoContextCurrentAndRestoresAnOuterOne)
{
    auto outer = MakeSurface(4, 4);
    auto inner = MakeSurface(4, 4);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    {
        CSwfGlSurface::Scope drawOuter(*outer);
        Clear(1, 0, 0);
        {
            // Opening a second Scope switches contexts, and closing it must switch back. Otherwise
            // the blue clear below would miss the outer surface, which would stay red.
            CSwfGlSurface::Scope drawInner(*inner);
            Clear(0, 1, 0);
        }
        // The outer draw goes on in its own context.
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Asked before ReadPixels, so the answer reflects only the closing of the outer Scope.
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_TRUE(NearRgba(PixelAt(outer->ReadPixels(), 4, 1, 1), {0, 0, 255, 255}));
    EXPECT_TRUE(NearRgba(PixelAt(inner->ReadPixels(), 4, 1, 1), {0, 255, 0, 255}));
}

TEST(SwfGlSurface, RefusesAnEmptySize)
{
    std::string error;
    // One zero side is enough: the result is null and the reason goes into error.
    EXPECT_EQ(CSwfGlSurface::Create(0, 10, &error), nullptr);
    EXPECT_FALSE(error.empty());
}
