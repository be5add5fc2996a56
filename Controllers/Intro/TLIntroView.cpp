#include "Controllers/Intro/TLIntroView.h"

#include "Controllers/Intro/TLBuiltinSchoolEntry.h"

// The school entered past a school's splash pages does not show them again.
void TLIntroView::didPressSkipButton() { TLEnterBuiltinSchool(this, pages().isEmpty()); }

void TLIntroView::didSwipePastLastPage() { TLEnterBuiltinSchool(this, pages().isEmpty()); }
