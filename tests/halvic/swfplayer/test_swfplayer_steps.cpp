/*
 * Walks a page through its animation steps and checks the step numbers, the tick count, the clips'
 * matrices and colour transforms, and which clips show. A sidecar lists effects on the clips m1 to
 * m3, and step n is the state after the first n effects. Moves start through NextAnimation,
 * PrevAnimation or GotoAnimation and are finished by RunTimer, which returns the ticks it took;
 * SetAnimationPosition sets a point between two steps directly. The last tests cover how sidecars
 * are read, including broken ones and texts that are too long.
 */
#include "player_test_support.h"

#include <cmath>

namespace playertest {
namespace {

class SwfPlayerSteps : public PlayerTest {
protected:
    // Opens the clip page with the sidecar and draws it once.
    void Show(const std::string& sidecar)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's own
        // checks still run.
        ASSERT_EQ(Open(ClipPage(), sidecar), 1);
        Draw();
        // Finishes whatever the first drawing started, so tests begin with the page at rest.
        RunTimer();
    }
    // Which of m1, m2, m3 show, as "1", "12", ... read from the pixels.
    std::string Shown()
    {
        // Draws anew on each call, so the answer reflects the player's present state. It also
        // means that calling this can be the first rendering of a page.
        const auto pixels = Draw();
        std::string shown;
        if (Near(At(pixels, 30, 25), kRedPx, 8))
            shown += '1';
        if (Near(At(pixels, 100, 25), kGreenPx, 8))
            shown += '2';
        if (Near(At(pixels, 170, 25), kBluePx, 8))
            shown += '3';
        return shown;
    }
};

Effect Click(const std::string& clip, const std::string& type = "Fly", const std::string& dir = "Left")
{
    return {clip, "OnClick", type, dir};
}
Effect With(const std::string& clip) { return {clip, "WithPrevious", "Fly", "Left"}; }
Effect After(const std::string& clip) { return {clip, "AfterPrevious", "Fly", "Left"}; }

TEST_F(SwfPlayerSteps, APageWithoutASidecarHasOneStep)
{
    Show({});
    EXPECT_EQ(m_player->GetAnimationCount(), 1);
    // An unchanged log length stands for nothing having happened: no timer was set and no drawing
    // was asked for.
    const size_t before = m_sink.log.size();
    EXPECT_EQ(m_player->NextAnimation(), -1);
    EXPECT_EQ(m_player->PrevAnimation(), -1);
    EXPECT_EQ(m_sink.log.size(), before);  // nothing moves
    EXPECT_EQ(Shown(), "123");
}

// Steps are numbered by effects, but moves stop only where a click is awaited. With m1 on click,
// m2 with it and m3 on click, step 1 lies inside the first group, so going forward gives 2, then
// 3, and going back gives 2, then 0.
struct GroupCase {
    const char* name;
    std::vector<Effect> effects;
    std::vector<int> forward;   // NextAnimation results from step 0 on, until -1
    std::vector<int> backward;  // PrevAnimation results from the last step, until -1
};

TEST_F(SwfPlayerSteps, NextAndPreviousMoveByClickGroups)
{
    const std::vector<GroupCase> cases = {
        {"click, with-previous, click", {Click("m1"), With("m2"), Click("m3")}, {2, 3, -1}, {2, 0, -1}},
        {"click, after-previous", {Click("m1"), After("m2")}, {2, -1}, {0, -1}},
        {"three clicks", {Click("m1"), Click("m2"), Click("m3")}, {1, 2, 3, -1}, {2, 1, 0, -1}},
        {"click, click, with-previous", {Click("m1"), Click("m2"), With("m3")}, {1, 3, -1}, {1, 0, -1}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        Show(Sidecar({}, c.effects));
        std::vector<int> forward, backward;
        // Starts at 0 merely to enter the loop, which ends at the first -1. The size limit of 8
        // stops it if -1 never comes.
        for (int target = 0; target >= 0 && forward.size() < 8;) {
            target = m_player->NextAnimation();
            forward.push_back(target);
            RunTimer();
        }
        // The forward loop has left the page at its last step, which is where going back has to
        // begin.
        for (int target = 0; target >= 0 && backward.size() < 8;) {
            target = m_player->PrevAnimation();
            backward.push_back(target);
            RunTimer();
        }
        EXPECT_EQ(forward, c.forward);
        EXPECT_EQ(backward, c.backward);
    }
}

TEST_F(SwfPlayerSteps, AGroupJumpsAndAClickStepRunsSixteenTicks)
{
    // All three clips are hidden at load, so each one that shows later was brought in by a step.
    Show(Sidecar({}, {Click("m1"), With("m2"), Click("m3")}, {"m1", "m2", "m3"}));
    EXPECT_EQ(Shown(), "");
    // Drops the entries made by opening and drawing, so the timer counts below belong to the two
    // moves alone.
    m_sink.log.clear();
    EXPECT_EQ(m_player->NextAnimation(), 2);
    // 17 is the tick at which a move is over. A jump starts there and needs one timer call to
    // finish, while a played step starts at 0 and needs 17.
    EXPECT_EQ(Impl().Tick(), 17);
    EXPECT_EQ(RunTimer(), 1);  // a jump: one tick
    EXPECT_EQ(Shown(), "12");
    EXPECT_EQ(m_player->NextAnimation(), 3);
    EXPECT_EQ(Impl().Tick(), 0);
    EXPECT_EQ(RunTimer(), 17);  // positions 2, 2 1/16, ... 3
    EXPECT_EQ(Shown(), "123");
    EXPECT_EQ(m_sink.Count("SetTimer"), 2);
    EXPECT_EQ(m_sink.Count("KillTimer"), 2);
}

// The field tick is the value expected right after GotoAnimation: 0 for a move that is played, 17
// for a jump.
struct TickCase {
    const char* name;
    std::string transition;
    std::vector<Effect> effects;
    int step;
    bool animate;
    int tick;
};

TEST_F(SwfPlayerSteps, GotoAnimationChoosesATransitionOrAJump)
{
    Effect exitClick = Click("m1");
    exitClick.isExit = true;
    // A step is played only if animation is asked for and a click effect stands alone in its
    // group. An automatic effect, an exit effect, or a click with an automatic one after it jumps.
    // Step 0 is played only with a known page transition.
    const std::vector<TickCase> cases = {
        {"step 0 with a transition", "CoverLeft", {}, 0, true, 0},
        {"step 0 without animation", "CoverLeft", {}, 0, false, 17},
        {"step 0 of a page without a transition", "", {}, 0, true, 17},
        {"an unknown transition name", "SpinAround", {}, 0, true, 17},
        {"a click effect", "", {Click("m1")}, 1, true, 0},
        {"a click effect without animation", "", {Click("m1")}, 1, false, 17},
        {"an automatic effect", "", {Click("m1"), With("m2")}, 2, true, 17},
        {"an exit effect", "", {exitClick}, 1, true, 17},
        {"a click followed by an automatic effect", "", {Click("m1"), With("m2")}, 1, true, 17},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        Show(Sidecar(c.transition, c.effects));
        m_player->GotoAnimation(c.step, c.animate);
        EXPECT_EQ(Impl().Tick(), c.tick);
        EXPECT_TRUE(m_sink.timerRunning);
        EXPECT_EQ(RunTimer(), c.tick == 0 ? 17 : 1);
        EXPECT_FALSE(m_sink.timerRunning);
    }
    // Out of range: a trace, no timer.
    const size_t before = m_sink.log.size();
    m_player->GotoAnimation(-1, true);
    // The last case left a page with steps 0 to 2, so 5 is past its end.
    m_player->GotoAnimation(5, true);
    EXPECT_EQ(m_sink.log.size(), before);
}

TEST_F(SwfPlayerSteps, AnAfterPreviousFirstEffectPlaysAtTheFirstRender)
{
    // Opened without Show, which would run the timer and hide the state in between.
    ASSERT_EQ(Open(ClipPage(), Sidecar({}, {After("m1"), Click("m2")}, {"m1", "m2"})), 1);
    // This is the first rendering. It shows m3 alone and starts the automatic move to step 1; m1
    // appears once the timer has run.
    EXPECT_EQ(Shown(), "3");
    EXPECT_EQ(Impl().Tick(), 17);  // to the end of its group without a transition
    RunTimer();
    EXPECT_EQ(Shown(), "13");
    EXPECT_EQ(m_player->NextAnimation(), 2);
}

TEST_F(SwfPlayerSteps, AnExitEffectHidesItsClipAtItsStepAndBackShowsItAgain)
{
    Effect exit = Click("m2", "Fade");
    exit.isExit = true;
    // The exit effect is the second one, so m2 stays visible at steps 0 and 1 and goes at step 2.
    Show(Sidecar({}, {Click("m1"), exit}));
    EXPECT_EQ(Shown(), "123");
    m_player->GotoAnimation(1, true);
    RunTimer();
    EXPECT_EQ(Shown(), "123");
    m_player->GotoAnimation(2, true);
    EXPECT_EQ(Impl().Tick(), 17);  // no transition
    RunTimer();
    EXPECT_EQ(Shown(), "13");
    EXPECT_EQ(m_player->PrevAnimation(), 1);
    RunTimer();
    EXPECT_EQ(Shown(), "123");
}

struct FlyCase {
    const char* dir;
    int dx, dy;  // signs of the offsets
};

// Straight directions name where the clip is heading, diagonal ones the corner it comes from.
// "Left" starts to the right of its place and moves left, while "UpLeft" starts above and to the
// left. In SWF coordinates y grows downwards, so "Up" has a positive offset. An unknown direction
// such as "Spiral" moves nothing.
TEST_F(SwfPlayerSteps, AFlyingClipStartsAMovieSizeTimesEightAway)
{
    const std::vector<FlyCase> cases = {{"Up", 0, 1}, {"Down", 0, -1}, {"Right", -1, 0}, {"Left", 1, 0},
        {"DownLeft", -1, 1}, {"UpLeft", -1, -1}, {"DownRight", 1, 1}, {"UpRight", 1, -1}, {"Spiral", 0, 0}};
    for (const FlyCase& c : cases) {
        SCOPED_TRACE(c.dir);
        Show(Sidecar({}, {Click("m1", "Fly", c.dir)}));
        // Copied rather than kept as a pointer, because the state is changed by the calls that
        // follow.
        const SwfClipState saved = *Clip("m1");
        m_player->SetAnimationPosition(0.25f);
        const SwfClipState* now = Clip("m1");
        ASSERT_NE(now, nullptr);
        // The offset shrinks with the part still to go: at 0.25 that is 0.75, and 0.75 * 8 puts
        // the clip 6 page widths from its place.
        EXPECT_FLOAT_EQ(now->matrix[2], saved.matrix[2] + c.dx * 0.75f * 8 * kPageWidth);
        EXPECT_FLOAT_EQ(now->matrix[5], saved.matrix[5] + c.dy * 0.75f * 8 * kPageHeight);
        EXPECT_FALSE(Impl().ClipEffectActive());
        m_player->SetAnimationPosition(1);
        EXPECT_FLOAT_EQ(Clip("m1")->matrix[2], saved.matrix[2]);
        EXPECT_FLOAT_EQ(Clip("m1")->matrix[5], saved.matrix[5]);
    }
}

TEST_F(SwfPlayerSteps, OtherFamiliesFadeIn)
{
    Show(Sidecar({}, {Click("m1", "Appear")}, {"m1"}));
    m_player->SetAnimationPosition(0.25f);
    const SwfClipState* state = Clip("m1");
    ASSERT_NE(state, nullptr);
    // The values are pairs of factor and addend for red, green, blue and alpha. Only the alpha
    // factor, at index 6, follows the progress.
    const float fade[8] = {1, 0, 1, 0, 1, 0, 0.25f, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(state->cxform[i], fade[i]) << i;
    EXPECT_TRUE(Impl().ClipEffectActive());
    EXPECT_EQ(Impl().ClipEffectKind(), 1);
    EXPECT_EQ(Impl().ClipEffectClip(), "m1");
    // Half faded: between the page's white and the clip's red.
    const Rgba half = At(Draw(), 30, 25);
    EXPECT_EQ(half.r, 255);
    // A quarter of red over white leaves three quarters of the white's green: 255 * 0.75 is about
    // 191. Red stays at 255, since both colours have it in full.
    EXPECT_NEAR(half.g, 191, 4);
    m_player->SetAnimationPosition(1);
    EXPECT_FLOAT_EQ(Clip("m1")->cxform[6], 1);
    EXPECT_FALSE(Impl().ClipEffectActive());
    EXPECT_EQ(Impl().ClipEffectKind(), 0);
    EXPECT_EQ(Impl().ClipEffectClip(), "");
}

// The field kind is the number expected while the effect runs. Twelve cases have a mask of their
// own, from 11 to 22; "Zoom" falls back to 1, the kind of the plain fade.
struct MaskCase {
    const char* type;
    const char* dir;
    int kind;
};

TEST_F(SwfPlayerSteps, MaskKindsFollowTypeAndDirection)
{
    const std::vector<MaskCase> cases = {{"Blinds", "Horizontal", 11}, {"Blinds", "Vertical", 12}, {"Box", "In", 13},
        {"Box", "Out", 14}, {"Checkerboard", "Across", 15}, {"Strips", "LeftDown", 16}, {"Split", "In", 17},
        {"Split", "Out", 18}, {"Dissolve", "", 19}, {"Wedge", "", 20}, {"Plus", "", 21}, {"RandomBars", "", 22},
        {"Zoom", "In", 1}};
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.dir);
        Show(Sidecar({}, {Click("m2", c.type, c.dir)}));
        m_player->SetAnimationPosition(0.5f);
        EXPECT_TRUE(Impl().ClipEffectActive());
        EXPECT_EQ(Impl().ClipEffectKind(), c.kind);
        EXPECT_EQ(Impl().ClipEffectClip(), "m2");
        EXPECT_FLOAT_EQ(Impl().Progress(), 0.5f);
        // At the whole step the effect must be gone, or the clip would stay partly masked.
        m_player->SetAnimationPosition(1);
        EXPECT_FALSE(Impl().ClipEffectActive());
        EXPECT_EQ(Impl().ClipEffectKind(), 0);
    }
}

TEST_F(SwfPlayerSteps, FractionalPositionsShowTheClipsOfTheStepsBegun)
{
    Show(Sidecar("BoxIn", {Click("m1"), Click("m2"), Click("m3")}, {"m1", "m2", "m3"}));
    // Inside this test the name hides the support's At function. Shown is unaffected, as its body
    // lies outside this scope.
    struct At {
        float position;
        const char* shown;
        bool slide;
        float progress;
    };
    // The whole part is the last finished step and the fraction is the progress of the next: 2.25
    // is a quarter of the way through the third effect. From -1 to 0 the page transition runs, so
    // -0.5 is halfway through it. The last entry goes back from 3 to 0.5, so the result cannot
    // depend on moving forwards.
    for (const At& at : {At{-1, "", false, 0}, At{-0.5f, "", true, 0.5f}, At{0, "", false, 0},
             At{0.999f, "1", false, 0.999f}, At{1, "1", false, 0}, At{1.5f, "12", false, 0.5f},
             At{2.25f, "123", false, 0.25f}, At{3, "123", false, 0}, At{0.5f, "1", false, 0.5f}}) {
        SCOPED_TRACE(at.position);
        m_player->SetAnimationPosition(at.position);
        EXPECT_EQ(Impl().SlideTransitionRunning(), at.slide);
        EXPECT_NEAR(Impl().Progress(), at.progress, 1e-5);
        // Fly offsets move the clip in progress away: only whole steps are
        // read back from the pixels.
        if (std::floor(at.position) == at.position) {
            EXPECT_EQ(Shown(), at.shown);
        }
    }
}

TEST_F(SwfPlayerSteps, NextAndPreviousStopAtBothEnds)
{
    Show(Sidecar({}, {Click("m1"), Click("m2")}));
    EXPECT_EQ(m_player->PrevAnimation(), -1);
    EXPECT_FALSE(m_sink.timerRunning);
    EXPECT_EQ(m_player->NextAnimation(), 1);
    RunTimer();
    EXPECT_EQ(m_player->NextAnimation(), 2);
    RunTimer();
    // The refused move returns -1 and must not start the timer, or a page already at rest would
    // tick again.
    EXPECT_EQ(m_player->NextAnimation(), -1);
    EXPECT_FALSE(m_sink.timerRunning);
    EXPECT_EQ(m_player->GetAnimationCount(), 3);
}

TEST_F(SwfPlayerSteps, SidecarsAreReadUnderBothRoots)
{
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested);
        ASSERT_EQ(Open(ClipPage(), Sidecar("CoverLeft", {Click("m1"), With("m2")}, {"m2"}, nested)), 1);
        EXPECT_EQ(m_player->GetAnimationCount(), 3);
        EXPECT_EQ(Impl().SlideTransitionType(), 10);
    }
    // The page opens in each case, but with one step and no transition. In the last text the type
    // comes before the point where the XML breaks off, and still it is not used: a sidecar that
    // does not parse counts as none.
    for (const std::string& other : {std::string("<page type=\"CoverLeft\"/>"), std::string("<conf><slide/></conf>"),
             std::string("not xml at all"), std::string("<slide type=\"CoverLeft\"><animations>")}) {
        SCOPED_TRACE(other);
        ASSERT_EQ(Open(ClipPage(), other), 1);
        EXPECT_EQ(m_player->GetAnimationCount(), 1);
        EXPECT_EQ(Impl().SlideTransitionType(), 0);
    }
}

TEST_F(SwfPlayerSteps, LongSidecarTextsAreCutToTheirFields)
{
    const std::string longName(300, 'n'), longType(100, 't');
    // The text lives only inside the lambda, so the parsed sidecar must not point into it.
    const SwfSidecar sidecar = [&] {
        const std::string text = Sidecar(longName, {{longName, longType, longType, longType}}, {longName});
        return ParseSwfSidecar(text.data(), text.size());
    }();
    // Has to stop the test on failure, since clips[0] is read below.
    ASSERT_EQ(sidecar.clips.size(), 1u);
    EXPECT_EQ(sidecar.transitionName, longName.substr(0, 255));
    EXPECT_EQ(sidecar.clips[0].name, longName.substr(0, 255));
    EXPECT_EQ(sidecar.clips[0].trigger, longType.substr(0, 63));
    EXPECT_EQ(sidecar.clips[0].type, longType.substr(0, 63));
    EXPECT_EQ(sidecar.clips[0].dir, longType.substr(0, 63));
    EXPECT_FALSE(sidecar.clips[0].visibleWhenLoad);
}

} // namespace
} // namespace playertest
