/*
 * Checks how the reference host answers message boxes that code raises through the operating
 * system services. An answer comes from the queue first, then from the standing answer, and
 * otherwise the box declines; an answer whose button the box lacks is not used. Boxes are recorded
 * by the host installed at that moment, so nested hosts keep separate records.
 */
#include "refhost/ref_message_boxes.h"

#include "platform/os_services.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

namespace {

using kvoc::refhost::ScopedReferenceHost;

int Show(const wchar_t* text, unsigned style) {
    return kvoc::osServices().MessageBox(text, L"Schema", style);
}

TEST(ReferenceMessageBoxes, AnswersComeFromTheScriptAndEveryBoxIsRecorded) {
    ScopedReferenceHost host;
    auto& boxes = host->MessageBoxes();
    boxes.Queue(IDYES);
    // The unsuitable answer is still used up: the queue is empty after the second box.
    boxes.Queue(IDOK); // no button of a Yes/No box: it declines
    EXPECT_EQ(Show(L"Load it all the same?", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(Show(L"Again?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(boxes.QueuedCount(), 0u);
    // Nothing scripted: each box declines, until a standing answer is set.
    EXPECT_EQ(Show(L"Once more?", MB_YESNOCANCEL), IDCANCEL);
    // The way of declining depends on the buttons: the box with Cancel gave IDCANCEL, the Yes/No
    // box above IDNO.
    boxes.SetStandingAnswer(IDRETRY);
    EXPECT_EQ(Show(L"Retry?", MB_RETRYCANCEL), IDRETRY);
    // The standing IDRETRY is no button of this box, so it falls back to IDOK, its only one.
    EXPECT_EQ(Show(L"The file cannot be found.", MB_OK | MB_ICONEXCLAMATION), IDOK);

    const auto& shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].text, L"Load it all the same?");
    EXPECT_EQ(shown[0].caption, L"Schema");
    EXPECT_EQ(shown[0].style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(shown[0].answer, IDYES);
    EXPECT_EQ(shown[1].answer, IDNO);
    EXPECT_EQ(shown[4].text, L"The file cannot be found.");
    EXPECT_EQ(shown[4].answer, IDOK);
    boxes.ClearShown();
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST(ReferenceMessageBoxes, TheInstalledHostAnswersAndWithoutOneTheBoxDeclines) {
    ScopedReferenceHost outer;
    outer->MessageBoxes().SetStandingAnswer(IDYES);
    {
        // The inner host takes over without the outer's standing answer, so its box declines.
        // Leaving the block brings the outer host back.
        ScopedReferenceHost inner;
        EXPECT_EQ(Show(L"inner", MB_YESNO), IDNO);
        EXPECT_EQ(inner->MessageBoxes().Shown().size(), 1u);
    }
    EXPECT_EQ(Show(L"outer", MB_YESNO), IDYES);
    EXPECT_EQ(outer->MessageBoxes().Shown().size(), 1u);

    kvoc::HostServices* const before = kvoc::InstallHostServices(nullptr);
    // With no host installed the box declines and is not recorded, so the outer count stays at 1.
    EXPECT_EQ(Show(L"nobody", MB_YESNO), IDNO);
    kvoc::InstallHostServices(before);
    EXPECT_EQ(outer->MessageBoxes().Shown().size(), 1u);
}

TEST(ReferenceMessageBoxes, ABoxOffersOnlyItsOwnButtons) {
    // The icon flag added to each style must not affect the result. The last style, 0xF, does not
    // offer even OK.
    struct Case {
        unsigned style;
        int answer;
        bool offered;
    } const cases[] = {
        {MB_OK, IDOK, true},
        {MB_OK, IDCANCEL, false},
        {MB_YESNO, IDYES, true},
        {MB_YESNO, IDCANCEL, false},
        {MB_YESNOCANCEL, IDCANCEL, true},
        {MB_OKCANCEL, IDNO, false},
        {MB_ABORTRETRYIGNORE, IDIGNORE, true},
        {MB_CANCELTRYCONTINUE, IDCONTINUE, true},
        {MB_RETRYCANCEL, IDOK, false},
        {0xF, IDOK, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvoc::refhost::BoxOffers(c.style | MB_ICONQUESTION, c.answer), c.offered)
            << "style " << c.style << " answer " << c.answer;
}

} // namespace
