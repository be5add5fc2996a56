#pragma once

#include "os/ui/IntroductionView.h"

// The intro pages of this app: skipping and swiping past the last page
// both enter the school the build carries instead of finishing the
// introduction.
class TLIntroView : public os::IntroductionView {
    Q_OBJECT
public:
    using os::IntroductionView::IntroductionView;

    void didPressSkipButton() override;
    void didSwipePastLastPage() override;
};
