#pragma once

#include "os/ui/ScrollView.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The live document view. Placeholder until the document view lands:
// exactly the operations the player sink calls, doing nothing yet.
class HVPDocView : public os::ScrollView {
public:
    using os::ScrollView::ScrollView;

    virtual void drawPage(const QByteArray& data, uint32_t width, uint32_t height)
    {
        (void)data, (void)width, (void)height;
    }
    virtual void drawPage(const QByteArray& data, uint32_t width, uint32_t height, const QString& strFullName,
                          const QString& strSlideInfo)
    {
        (void)data, (void)width, (void)height, (void)strFullName, (void)strSlideInfo;
    }
    virtual void drawAnno(const QString& xml) { (void)xml; }
    virtual void goToAnimationStep(int32_t step) { (void)step; }
    virtual void switchDoc(bool closed) { (void)closed; }
};
