#include "Controllers/Intro/TLIntroView.h"

#include "Controllers/Intro/TLBuiltinSchoolEntry.h"

void TLIntroView::didPressSkipButton() { TLEnterBuiltinSchool(this); }

void TLIntroView::didSwipePastLastPage() { TLEnterBuiltinSchool(this); }
