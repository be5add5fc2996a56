// The effects' canvas over a movie instance and the current ES 1.1 context.
#include "swfeffects.h"

#include <GLES/gl.h>

#include "swfmovie.h"

void CSwfGlEffectCanvas::GetFrameRect(float out[4])
{
    m_movie.GetFrameRect(out);
}

// Sets the colour and blending that FillRect and DrawFan then draw with, so it has to come before
// them. The casts keep only the low byte: a component of 256 would become 0.
void CSwfGlEffectCanvas::BeginCover(int red, int green, int blue)
{
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4ub(static_cast<GLubyte>(red), static_cast<GLubyte>(green), static_cast<GLubyte>(blue), 255);
}

void CSwfGlEffectCanvas::FillRect(float x0, float y0, float x1, float y1)
{
    const GLfloat strip[] = {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, strip);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The vertex pointer refers to the local array, which is gone after the return, so the array
    // is switched off before a later draw could read through it.
    glDisableClientState(GL_VERTEX_ARRAY);
}

void CSwfGlEffectCanvas::DrawFan(const float* xy, int vertexCount)
{
    if (vertexCount <= 0)
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    // Two floats per vertex; GL takes the missing z as 0, the same plane as FillRect.
    glVertexPointer(2, GL_FLOAT, 0, xy);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, vertexCount);
    glDisableClientState(GL_VERTEX_ARRAY);
}

bool CSwfGlEffectCanvas::GetClipRegion(const std::string& clip, float out[4])
{
    return m_movie.GetClipRegion(clip, out);
}

void CSwfGlEffectCanvas::ClearClipMask(const std::string& clip)
{
    m_movie.ClearClipMask(clip);
}

void CSwfGlEffectCanvas::AddClipMask(const std::string& clip, const float* points, int floatCount)
{
    m_movie.AddClipMask(clip, points, floatCount);
}
