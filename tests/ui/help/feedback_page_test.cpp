// The Feedback page offscreen, sending to the maker's-server stand-in.
#include "core/help/feedback.h"
#include "tests/support/eventually.h"
#include "tests/support/maker_standin.h"
#include "tests/support/widget_test.h"
#include "ui/help/feedback_page.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Road = MakerStandin::Road;

// A fixed value, so the expected request bodies and form addresses do not depend on the machine
// running the tests.
const QString kOs = QStringLiteral("Linux 6.1.0-test x86_64");

class FeedbackPageTest : public TempEnvTest {
protected:
    void SetUp() override { theme::set_theme_mode(QStringLiteral("light")); }

    // Each call replaces the previous page, so a test can start again with empty fields.
    FeedbackPage* make(const QString& server_base)
    {
        FeedbackPage::Seams seams;
        // The address is captured by value because the page may ask for it long after make() has
        // returned.
        seams.server_base = [server_base] { return server_base; };
        seams.form_base_url = [this] { return maker.form_url(); };
        // Stored fully encoded, so that it can be compared character for character with the
        // address from feedback::form_url.
        seams.open_url = [this](const QUrl& u) { opened << u.toString(QUrl::FullyEncoded); };
        seams.os_info = [] { return kOs; };
        seams.inform = [this](const QString& t, const QString& x) { told << t + QStringLiteral(": ") + x; };
        page.reset(new FeedbackPage(nullptr, seams));
        page->resize(900, 800);
        return page.get();
    }
    // Sets all three fields. Leaving out `steps` empties that box rather than keeping what it
    // held.
    void fill(const QString& subject, const QString& description, const QString& steps = QString())
    {
        page->parts().subject_edit->setText(subject);
        page->parts().description_edit->setPlainText(description);
        page->parts().steps_edit->setPlainText(steps);
    }
    void click_submit_and_wait()
    {
        QTest::mouseClick(page->parts().submit_button, Qt::LeftButton);
        // Clicking only starts the send; its outcome arrives through the event loop, which has to
        // run until the page is no longer sending.
        ASSERT_EVENTUALLY(!page->sending());
    }
    // A field counts as marked when its style sheet contains the current theme's danger colour.
    bool marked(QWidget* w) const { return w->styleSheet().contains(theme::at(QStringLiteral("danger"))); }

    MakerStandin maker;
    std::unique_ptr<FeedbackPage> page;
    QStringList opened;
    QStringList told;
};

TEST_F(FeedbackPageTest, ComesUpAsAnEmptyFeatureRequestWithTheSystemFacts)
{
    make(maker.server_base());
    EXPECT_EQ(page->current_type(), QStringLiteral("feature"));
    EXPECT_TRUE(page->parts().feature_button->isChecked());
    EXPECT_FALSE(page->parts().bug_button->isChecked());
    // isHidden is used because the page itself has not been shown: isVisible would be false for
    // every child and would prove nothing.
    EXPECT_TRUE(page->parts().steps_edit->isHidden());
    EXPECT_TRUE(page->parts().steps_label->isHidden());
    EXPECT_EQ(page->parts().subject_edit->placeholderText(),
              QStringLiteral("e.g. Add WhatsApp notification when voucher is posted"));
    // The page sends from the program: its button and its notes say so, and
    // the browser is named only as the way round a failed send.
    EXPECT_EQ(page->parts().submit_button->text(), QStringLiteral("Send feedback"));
    // Gathers the text of every label, so the checks do not depend on where in the page a note is
    // placed.
    QStringList texts;
    for (QLabel* l : page->findChildren<QLabel*>())
        texts << l->text();
    for (const QString& t : {QStringLiteral("App version:"), feedback::app_version(), QStringLiteral("OS:"), kOs,
                             QStringLiteral("Subject *"), QStringLiteral("Description *"),
                             QStringLiteral("This information helps us reproduce issues faster. It is sent only when "
                                            "you click Send."),
                             QStringLiteral("Clicking Send delivers your feedback to us from this program. If it "
                                            "cannot be delivered, a web form opens in your browser with your details "
                                            "filled in, for you to send from there.")})
        EXPECT_TRUE(texts.contains(t)) << t.toStdString();
    EXPECT_FALSE(texts.join('\n').contains(QStringLiteral("Submit")));
}

TEST_F(FeedbackPageTest, TheToggleSwitchesTypeAndStepsAndStaysOnWhenClickedAgain)
{
    make(maker.server_base());
    show_and_wait(page.get());
    // Each row names its button by pointer to member, so one loop can click either. The rows run
    // in order on one page, and each button comes twice in a row: the second click must leave it
    // on, not switch it off.
    const struct {
        QPushButton* FeedbackPage::Parts::*button;
        const char* type;
        bool steps_shown;
        const char* subject_hint;
    } clicks[] = {
        {&FeedbackPage::Parts::bug_button, "bug", true, "e.g. App crashes when posting a receipt voucher"},
        {&FeedbackPage::Parts::bug_button, "bug", true, "e.g. App crashes when posting a receipt voucher"},
        {&FeedbackPage::Parts::feature_button, "feature", false, "e.g. Add WhatsApp notification when voucher is posted"},
        {&FeedbackPage::Parts::feature_button, "feature", false, "e.g. Add WhatsApp notification when voucher is posted"},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.type);
        QTest::mouseClick(page->parts().*c.button, Qt::LeftButton);
        EXPECT_EQ(page->current_type(), QString::fromLatin1(c.type));
        EXPECT_EQ(page->parts().bug_button->isChecked(), c.steps_shown);
        EXPECT_EQ(page->parts().feature_button->isChecked(), !c.steps_shown);
        // The page is on screen here, so isVisible tells whether the user really sees the steps
        // box.
        EXPECT_EQ(page->parts().steps_edit->isVisible(), c.steps_shown);
        EXPECT_EQ(page->parts().subject_edit->placeholderText(), QString::fromLatin1(c.subject_hint));
    }
}

TEST_F(FeedbackPageTest, EmptyFieldsAreMarkedOneAtATimeAndNothingIsSent)
{
    make(maker.server_base());
    // A widget can hold the keyboard focus only in a window that is shown, and the focus is
    // checked below.
    show_and_wait(page.get());
    // Blank subject: only the subject is marked, even with no description.
    fill(QStringLiteral("   "), QString());
    // Three spaces count as empty. The check stops at the first empty field, which is why the
    // description is not marked yet.
    page->submit();
    EXPECT_TRUE(marked(page->parts().subject_edit));
    EXPECT_FALSE(marked(page->parts().description_edit));
    EXPECT_TRUE(page->parts().subject_edit->hasFocus());
    // Subject filled, description blank: the description too; the subject keeps its mark.
    fill(QStringLiteral("Subject"), QStringLiteral(" \n "));
    page->submit();
    // A refused submit does not remove earlier marks, even from a field that has since been
    // filled.
    EXPECT_TRUE(marked(page->parts().subject_edit));
    EXPECT_TRUE(marked(page->parts().description_edit));
    EXPECT_TRUE(page->parts().description_edit->hasFocus());
    EXPECT_FALSE(page->sending());
    // Checked after two refused attempts, so neither of them may have reached the server or opened
    // the browser.
    EXPECT_TRUE(maker.requests().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    // Both filled: both marks go as the send starts.
    fill(QStringLiteral("Subject"), QStringLiteral("Text"));
    click_submit_and_wait();
    EXPECT_FALSE(marked(page->parts().subject_edit));
    EXPECT_FALSE(marked(page->parts().description_edit));
}

TEST_F(FeedbackPageTest, ASuccessfulSendThanksAndEmptiesThePage)
{
    HttpStandinReply slow;
    // The delay keeps the send running long enough for the checks right after the click to see it
    // in progress.
    slow.delay_ms = 400;
    maker.reply(Road::Feedback, slow);
    make(maker.server_base());
    show_and_wait(page.get());
    QTest::mouseClick(page->parts().bug_button, Qt::LeftButton);
    // The spaces around each value are deliberate: the body expected below has them trimmed.
    fill(QStringLiteral("  Crash  "), QStringLiteral(" It stops. "), QStringLiteral(" 1. Post "));
    // Steps typed for a bug and then hidden are still sent.
    QTest::mouseClick(page->parts().feature_button, Qt::LeftButton);
    QTest::mouseClick(page->parts().submit_button, Qt::LeftButton);
    // Submit waits while the send runs; the window does not.
    EXPECT_TRUE(page->sending());
    EXPECT_FALSE(page->parts().submit_button->isEnabled());
    ASSERT_EVENTUALLY(!page->sending());
    EXPECT_TRUE(page->parts().submit_button->isEnabled());

    const QList<MakerStandinRequest> sent = maker.requests(Road::Feedback);
    ASSERT_EQ(sent.size(), 1);
    // The bug flag is not set here, because the page was switched back to a feature request before
    // sending, yet the steps are still expected.
    feedback::Feedback f;
    f.subject = QStringLiteral("Crash");
    f.description = QStringLiteral("It stops.");
    f.steps = QStringLiteral("1. Post");
    f.app_version = feedback::app_version();
    f.os = kOs;
    // Compares the whole body, so an extra, missing or untrimmed field fails.
    EXPECT_EQ(sent[0].body, feedback::payload_json(f, QStringLiteral("acctarsk")));
    EXPECT_EQ(told, QStringList{QStringLiteral("Thank you!: Your feedback was sent \u2014 thank you. It helps shape "
                                               "the product.")});
    EXPECT_TRUE(opened.isEmpty());
    // The fields are emptied only after success; a failed send keeps them.
    EXPECT_TRUE(page->parts().subject_edit->text().isEmpty());
    EXPECT_TRUE(page->parts().description_edit->toPlainText().isEmpty());
    EXPECT_TRUE(page->parts().steps_edit->toPlainText().isEmpty());
    EXPECT_EQ(page->current_type(), QStringLiteral("feature"));
    EXPECT_TRUE(page->parts().steps_edit->isHidden());
}

// 201 and 204 are successes in HTTP, but here only 200 counts as delivered, so they lead to the
// web form just as an error or an unreachable server does.
TEST_F(FeedbackPageTest, AnythingButStatus200OpensTheFilledWebFormAndKeepsTheText)
{
    const struct {
        const char* name;
        int status; // 0: nobody listens
    } cases[] = {{"created", 201}, {"no content", 204}, {"server error", 500}, {"unreachable", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture serves all four cases, so requests, opened addresses and notices of the
        // previous case are removed first.
        maker.clear();
        opened.clear();
        told.clear();
        if (c.status)
            maker.reply(Road::Feedback, c.status, "{}");
        make(c.status ? maker.server_base() : HttpStandin::closed_origin());
        show_and_wait(page.get());
        QTest::mouseClick(page->parts().bug_button, Qt::LeftButton);
        fill(QStringLiteral("Crash on save"), QStringLiteral("It stops."), QStringLiteral("1. Save"));
        click_submit_and_wait();
        feedback::Feedback f;
        f.bug = true;
        f.subject = QStringLiteral("Crash on save");
        f.description = QStringLiteral("It stops.");
        f.steps = QStringLiteral("1. Save");
        f.app_version = feedback::app_version();
        f.os = kOs;
        // The list must hold exactly one address, so opening the form twice fails as well. It
        // carries everything the user typed plus the version and system.
        EXPECT_EQ(opened, QStringList{feedback::form_url(maker.form_url(), f)});
        EXPECT_TRUE(told.isEmpty());
        EXPECT_EQ(page->parts().subject_edit->text(), QStringLiteral("Crash on save"));
        EXPECT_EQ(page->current_type(), QStringLiteral("bug"));
    }
}

TEST_F(FeedbackPageTest, AnOutcomeAfterThePageHasGoneIsDropped)
{
    // The answer is held until the page has gone; its going ends the send.
    HttpStandinReply failing;
    // A failure is used because its outcome would open the browser, which would be plain to see if
    // the page's handler still ran.
    failing.status = 500;
    maker.reply(Road::Feedback, failing);
    // Must come before the submit, or the answer could arrive while the page still exists.
    maker.http().hold();
    make(maker.server_base());
    fill(QStringLiteral("S"), QStringLiteral("D"));
    page->submit();
    // Waits until the server has the request, so the page is destroyed during the send and not
    // before it.
    ASSERT_EVENTUALLY(maker.requests().size() == 1);
    page.reset();
    maker.http().release();
    // Lets anything still queued run; without it the lists would be empty simply because no event
    // had been handled.
    drain_events();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(told.isEmpty());
}

TEST(FeedbackFormSetting, IsTheBuiltInFormUnlessAnAcceptableAddressIsSet)
{
    const struct {
        const char* value; // null: unset
        const char* expected;
    } cases[] = {
        {nullptr, feedback::FORM_BASE_URL},
        {"https://forms.example/f/viewform", "https://forms.example/f/viewform"},
        {"http://127.0.0.1:9/form", "http://127.0.0.1:9/form"},
        {"http://forms.example/f/viewform", feedback::FORM_BASE_URL},
    };
    for (const auto& c : cases) {
        if (c.value)
            qputenv(feedback::FORM_BASE_URL_ENV, c.value);
        else
            qunsetenv(feedback::FORM_BASE_URL_ENV);
        // Asked anew for each row, so the setting has to be read at every call and not remembered
        // from the first.
        EXPECT_EQ(FeedbackPage::form_base_url(), QString::fromLatin1(c.expected)) << (c.value ? c.value : "unset");
    }
    // Environment variables belong to the whole process, so the last row's value must not remain
    // for other tests.
    qunsetenv(feedback::FORM_BASE_URL_ENV);
}

} // namespace
